#pragma once
// Three-way merge of one page's annotation XML: what a viewer read, what it is about to store, and
// what another viewer stored meanwhile. Objects are told apart by their "id" attribute (elements
// written before there was one by their content and order), the same key the layer gives them.

#include <QByteArray>
#include <QTransform>

struct TAnnotMerge {
    QByteArray Data;       // the merged page (empty: no object left)
    bool Conflict = false; // both changed one object, or a page is no well-formed XML
};

// base: the page as read; mine: as this viewer stores it; theirs: as stored now. turn maps the
// coordinates of the page as read to the page as this viewer has turned it since (quarter turns;
// identity: none): base and theirs are turned with it. Theirs' additions are kept (after mine's
// objects), mine's additions, changes and deletions applied; an object both changed (other than
// the same way) is a conflict.
TAnnotMerge MergeAnnotations(const QByteArray& base, const QByteArray& mine,
                             const QByteArray& theirs, const QTransform& turn = {});
