// Storing what the user changed in the TIFF viewer: the pages as one multipage TIFF (the file of a
// new document, or a new revision), each page's annotation data, the annotation flag and the stamp
// SQL, all in one transaction of the document's connection; the close question; deleting a page
// and the switch from page editing to annotating.
#include "UFileViewerTIFF.h"

#include "UFileViewerTIFF.Stamps.h"

#include <AnnotChanges.h>
#include <AnnotMerge.h>
#include <Dataclient_files.h>
#include <EventGuard.h>
#include <FaultPoint.h>
#include <Korvexutils.h>
#include <TVoskRibbon.h>
#include <TWriteFate.h>
#include <UDM1.h>
#include <VoskDatabase.h>
#include <VoskTransaction.h>
#include <view/TImageEnVect.h>

#include <QBuffer>
#include <QCoreApplication>
#include <QCryptographicHash>
#include <QPushButton>
#include <QScopeGuard>
#include <QScopedValueRollback>
#include <QTimer>
#include <QToolButton>

#include <algorithm>
#include <optional>

namespace {

const QString kSaveSource = QStringLiteral("TFileViewerFrameTIFF.btEditSaveClick");

QString textMinOnePage() {
    return makeText(17133, QStringLiteral("Mindestens eine Seite muß vorhanden bleiben."));
}

void logEvent(const QString& text) {
    if (DM1())
        DM1()->LogEvent(text);
}

// A step after the commit that fails shows its failure; a lost connection's own sentence
// ("nichts ausgeführt") would speak of the save, which is stored.
void afterStored(const std::function<void()>& step, QObject* sender) {
    try {
        step();
    } catch (const EVoskConnectionLost& lost) {
        Rtl::HandleException(
            std::make_exception_ptr(EVoskException(Tessaly::StoredNotShownText(lost))), sender);
    } catch (...) {
        Rtl::HandleException(std::current_exception(), sender);
    }
}

// Identity of the document for the rights checks: a document still being inserted has no id yet
// and the type and ident it is about to get.
struct DokumentIdentity {
    int id = 0;
    QString type, ident;
};

DokumentIdentity identityOf(TDokument& d) {
    if (d.NewDocumentFlag())
        return {0, d.InsertData().DokType, d.InsertData().DokIdent};
    return {d.Id(), d.DokType(), d.DokIdent()};
}

// The save started from a revision that is no longer the valid one: nothing was stored, the
// edits are still on screen. The user may load the valid revision instead (dropping them).
[[noreturn]] void offerValidRevision(TFileViewerFrameTIFF& viewer, TDokument& dok,
                                     const TDokument::EStaleRevision& stale) {
    if (stale.ValidId <= 0)
        throw stale;
    if (Korvexutils::RaiseQuestionYes(
            stale.Message() +
                QStringLiteral("\n\nDie gültige Revision jetzt laden? Ihre ungespeicherten "
                               "Änderungen werden dabei verworfen."),
            false, QString())) {
        const bool editable = viewer.EditablePages() >= 2;
        dok.AssignToDokId(stale.ValidId);
        viewer.Recreate(&dok, editable);
    }
    throw EAbort();
}

// Another viewer changed an object of the page that this viewer changed too: nothing was stored,
// the edits are still on screen. The user may load the document as stored instead (dropping them).
class EAnnotConflict final : public EVoskException {
public:
    EAnnotConflict(int page, const TDCAnnotationSlot& stored)
        : EVoskException(
              stored.stamp == 0
                  ? QStringLiteral("Die Anmerkungen der Seite %1 wurden inzwischen "
                                   "entfernt.")
                        .arg(page + 1)
                  : QStringLiteral("Die Anmerkungen der Seite %1 wurden inzwischen von "
                                   "%2 geändert (%3).")
                        .arg(page + 1)
                        .arg(stored.changedBy, stored.changedAt.toLocalTime().toString(
                                                   QStringLiteral("dd.MM.yyyy hh:mm")))) {}
    const char* ClassName() const noexcept override { return "EAnnotConflict"; }
};

[[noreturn]] void offerStoredAnnotations(TFileViewerFrameTIFF& viewer, TDokument& dok,
                                         const EAnnotConflict& conflict) {
    if (Korvexutils::RaiseQuestionYes(
            conflict.Message() +
                QStringLiteral(" Ihre Änderungen sind nicht gespeichert und bleiben erhalten.\n\n"
                               "Das Dokument jetzt neu laden, um die gespeicherten Anmerkungen zu "
                               "sehen? Ihre ungespeicherten Änderungen werden dabei verworfen."),
            false, QString())) {
        const bool editable = viewer.EditablePages() >= 2;
        viewer.Recreate(&dok, editable);
    }
    throw EAbort();
}

// The bytes of a revision being stored, telling how far the store has read them.
class TProgressBuffer final : public QBuffer {
public:
    TProgressBuffer(QByteArray* bytes, std::function<void(qint64, qint64)> progress)
        : QBuffer(bytes), m_progress(std::move(progress)) {}

protected:
    qint64 readData(char* data, qint64 maxSize) override {
        const qint64 n = QBuffer::readData(data, maxSize);
        if (n > 0 && m_progress)
            m_progress(pos() + n, size());
        return n;
    }

private:
    std::function<void(qint64, qint64)> m_progress;
};

} // namespace

int TFileViewerFrameTIFF::RevisionOptions(const TDokument& Dokument) {
    return 0x75 | (Dokument.IsStandard() ? 0x08 : 0);
}

QAction* TFileViewerFrameTIFF::commandButton(TVoskRibbonGroup* group, const char* name,
                                             const QString& caption, const char* icon,
                                             const QString& hint, bool large) {
    QToolButton* b = group->AddButton(QString::fromLatin1(name), caption,
                                      QIcon::fromTheme(QString::fromLatin1(icon)), {},
                                      large ? TVoskRibbonGroup::Large : TVoskRibbonGroup::Small);
    b->defaultAction()->setToolTip(hint);
    return b->defaultAction();
}

void TFileViewerFrameTIFF::bindCommand(QAction* a, void (TFileViewerFrameTIFF::*handler)(QObject*)) {
    connect(a, &QAction::triggered, this,
            [this, a, handler] { Rtl::Guarded([&] { (this->*handler)(a); }, this); });
}

void TFileViewerFrameTIFF::buildSaveCommands() {
    btEditSave = commandButton(tbEdit, "btEditSave", QStringLiteral("Speichern"), "document-save",
                               QStringLiteral("Die Seiten und Anmerkungen speichern"), true);
    btEditDelete = commandButton(tbEdit, "btEditDelete", QStringLiteral("Seite löschen"), "edit-delete",
                                 QStringLiteral("Die markierte Seite löschen"), false);
    btEditAnnot = commandButton(tbEdit, "btEditAnnot", QStringLiteral("Anmerkungen"), "document-edit",
                                QStringLiteral("Das Bearbeiten der Seiten beenden und Anmerkungen bearbeiten"),
                                false);
    btAnnotSave = commandButton(tbAnnotations, "btAnnotSave", QStringLiteral("Speichern"), "document-save",
                                QStringLiteral("Die Anmerkungen speichern"), false);
    bindCommand(btEditSave, &TFileViewerFrameTIFF::btEditSaveClick);
    bindCommand(btAnnotSave, &TFileViewerFrameTIFF::btEditSaveClick);
    bindCommand(btHelperSave, &TFileViewerFrameTIFF::btEditSaveClick);
    bindCommand(btEditDelete, &TFileViewerFrameTIFF::btEditDeleteClick);
    bindCommand(btEditAnnot, &TFileViewerFrameTIFF::btEditAnnotClick);
    btHelperSave->setToolTip(btAnnotSave->toolTip());
    SavePages.Set([](TFileViewerFrameTIFF* viewer) { viewer->btEditSaveClick(nullptr); });
    SaveAnnot.Set([](TFileViewerFrameTIFF* viewer) { viewer->btEditSaveClick(nullptr); });
}

void TFileViewerFrameTIFF::checkPageCommand() {
    if (FAllowSave && (CanUndo() || m_annot->Changed()) &&
        m_pages->imOverview()->SelectedImage() >= 0)
        Korvexutils::RaiseCriticalError(makeText(
            17131, QStringLiteral("Seiten können nicht bearbeitet werden. Bitte zuerst die "
                                  "Anmerkungen speichern oder verwerfen.")));
    m_pages->FEditablePages = 3;
    ShowOptions();
}

// ---------------------------------------------------------------------------------------------
// Rights and stamps around a save

void TFileViewerFrameTIFF::DokumentChanging() {
    if (!FDokument)
        return;
    const DokumentIdentity who = identityOf(*FDokument);
    TPageList& list = *m_pages->imOverview();
    if (CheckPageChanged())
        Secure_DocumentCheck(list, m_pages->FDeletedPages, who.id, who.type, who.ident);
    if (CheckAnnotChanged())
        Secure_AnnotationCheck(list, m_pages->FDeletedPages, who.id, who.type, who.ident);
}

void TFileViewerFrameTIFF::DokumentChanged(const QList<QByteArray>& before,
                                           const QList<QByteArray>& after) {
    if (!FDokument)
        return;
    if (CheckPageChanged())
        Secure_DocumentSave(FDokument);
    if (CheckAnnotChanged()) {
        const int count = m_pages->imOverview()->ImageCount();
        bool annotated = false;
        for (int i = 0; i < std::min<qsizetype>(count, after.size()) && !annotated; ++i)
            annotated = !after.at(i).isEmpty();
        Secure_AnnotationSave(FDokument, annotated);
    }
    // What the document holds before and after, not what this viewer changed: a stamp another
    // viewer placed or removed meanwhile has had its SQL run by that viewer's save.
    QStringList placed, removed;
    ListStampChanges(before, after, placed, removed);
    for (const QString& seal : std::as_const(placed))
        Secure_SealImageSave(FDokument, seal, smAdded);
    for (const QString& seal : std::as_const(removed))
        Secure_SealImageSave(FDokument, seal, smRemoved);
}

// ---------------------------------------------------------------------------------------------
// The save

std::function<void(qint64, qint64)> TFileViewerFrameTIFF::saveProgress(const QString& text,
                                                                       int from, int to) {
    return [this, text, from, to](qint64 done, qint64 count) {
        if (count > 0)
            SetStatus(text, from + int(double(to - from) * double(done) / double(count)), false);
    };
}

void TFileViewerFrameTIFF::checkPageFormats(const QString& text, int from, int to) {
    // Each page logs its code source: one write for a block of pages, not one a page, and
    // written as the pages go, so that the status moves on while the lines are stored too.
    constexpr int kLogBlock = 1000;
    const auto progress = saveProgress(text, from, to);
    const int count = m_pages->imOverview()->ImageCount();
    for (int first = 0; first < count; first += kLogBlock) {
        const TDM1::TLogBatch logBatch(DM1());
        for (int i = first; i < std::min(count, first + kLogBlock); ++i) {
            if (i % 64 == 0)
                progress(i, count);
            CheckImageFormatAndSetName(i, kSaveSource);
        }
    }
}

// What a save stores, kept for the bookkeeping once it is stored: at once, or when the fate of
// a commit whose answer was lost is learned later.
struct TFileViewerFrameTIFF::TSaveRecord {
    struct Page {
        QPointer<TPageData> data;
        bool loaded = false;
        QByteArray image, annot, annotX;
        QTransform turn;
    };
    QPointer<TDokument> dok;
    QList<Page> pages; // at their positions in the file stored
    QList<QPointer<TPageData>> deleted;
    // Per page position: the stamp of the annotation data written, and the data stored merged
    // with another viewer's save (the whole and the stored form).
    QHash<int, qint64> stamps;
    QHash<int, std::pair<QByteArray, QByteArray>> merged;
    bool isNew = false;
    bool pagePart = false;
    int previousId = 0;
    int storedId = 0;
    int savesBefore = 0;
    int shown = -1;
    // An annotation save that went into the valid revision: the page positions there of the
    // pages whose annotations changed, and its page count.
    bool rebased = false;
    QHash<int, int> onto;
    int validPages = 0;
};

TFileViewerFrameTIFF::TSaveRecord TFileViewerFrameTIFF::recordSave(bool isNew,
                                                                   bool pagePart) const {
    TSaveRecord saved;
    const TPageList* list = m_pages->imOverview();
    saved.dok = FDokument;
    saved.isNew = isNew;
    saved.pagePart = pagePart;
    saved.previousId = isNew || !FDokument ? 0 : FDokument->Id();
    saved.savesBefore = m_savesDone;
    saved.shown = list->SelectedImage();
    saved.pages.reserve(list->ImageCount());
    for (int i = 0; i < list->ImageCount(); ++i) {
        TPageData* p = list->UserData(i);
        if (p && p->Loadet)
            saved.pages.append({p, true, p->CurImage, p->CurAnnot, p->CurAnnotX, p->AnnotTurn});
        else
            saved.pages.append({p, false, {}, {}, {}, {}});
    }
    for (TPageData* d : m_pages->FDeletedPages)
        saved.deleted.append(d);
    return saved;
}

QList<TDCAnnotationSlot> TFileViewerFrameTIFF::storedSlots(TDCFileMethods& store,
                                                           const QString& remote,
                                                           const TSaveRecord& saved) const {
    const TPageList* list = m_pages->imOverview();
    int size = std::max(list->ImageCount(), saved.validPages);
    for (int i = 0; i < list->ImageCount(); ++i)
        if (const TPageData* p = list->UserData(i))
            size = std::max(size, p->FromIndex + 1);
    for (const TPageData* d : m_pages->FDeletedPages)
        size = std::max(size, d->FromIndex + 1);
    return store.ReadAnnotationSlots(remote, size);
}

void TFileViewerFrameTIFF::checkDeletedPages(const QList<TDCAnnotationSlot>& before) const {
    for (const TPageData* d : m_pages->FDeletedPages) {
        // A page is read before it is deleted: what it held then is what the user deleted.
        if (d->FromIndex < 0 || !d->Loadet)
            continue;
        const TDCAnnotationSlot now = before.value(d->FromIndex);
        if (now.stamp == d->AnnotStamp || now.data == d->OldAnnot)
            continue;
        // Objects the other viewer only removed go with the page anyway.
        const TAnnotMerge gone = MergeAnnotations(d->OldAnnot, {}, now.data);
        if (gone.Conflict || !gone.Data.isEmpty())
            throw EAnnotConflict(d->FromIndex, now);
    }
}

void TFileViewerFrameTIFF::writeAnnotationSlots(TDCFileMethods& store, const QString& remote,
                                                bool isNew, const QList<TDCAnnotationSlot>& before,
                                                QList<QByteArray>& after, TSaveRecord& saved) {
    TPageList* list = m_pages->imOverview();
    const int count = list->ImageCount();
    after.clear();
    for (const TDCAnnotationSlot& slot : before)
        after.append(slot.data);
    const auto write = [&](int slot, const QByteArray* data) {
        const qint64 stamp = store.WriteAnnotation(data, remote, slot);
        if (after.size() <= slot)
            after.resize(slot + 1);
        after[slot] = data ? *data : QByteArray();
        return stamp;
    };
    // What page p stores where the slot holds now: its own data, or that merged with another
    // viewer's save since this one read the page; where both changed one object, the save is
    // refused. Null: nothing to write (turned, but with nobody's annotations to turn).
    const auto ownOrMerged = [&](int i, const TPageData* p,
                                 const TDCAnnotationSlot& now) -> std::optional<QByteArray> {
        if (now.stamp != p->AnnotStamp && now.data != p->OldAnnot) {
            const TAnnotMerge x =
                MergeAnnotations(p->OldAnnot, p->CurAnnotX, now.data, p->AnnotTurn);
            const TAnnotMerge full =
                MergeAnnotations(p->OldAnnot, p->CurAnnot, now.data, p->AnnotTurn);
            if (x.Conflict || full.Conflict)
                throw EAnnotConflict(i, now);
            saved.merged.insert(i, {full.Data, x.Data});
            return x.Data;
        }
        if (i == p->FromIndex && p->CurAnnotX == p->OldAnnot)
            return std::nullopt;
        return p->CurAnnotX;
    };
    if (saved.rebased) {
        for (auto at = saved.onto.cbegin(); at != saved.onto.cend(); ++at) {
            const TPageData* p = list->UserData(at.key());
            const std::optional<QByteArray> data =
                ownOrMerged(at.key(), p, before.value(at.value()));
            if (data)
                saved.stamps.insert(at.key(), write(at.value(), &*data));
        }
        return;
    }
    // What this viewer has to store of page p at position i: nothing when its annotations stand
    // where they were read, unchanged and unturned.
    const auto untouched = [](const TPageData* p, int i) {
        return i == p->FromIndex && p->CurAnnotX == p->OldAnnot && p->AnnotTurn.isIdentity();
    };
    for (const TPageData* d : std::as_const(m_pages->FDeletedPages))
        if (d->FromIndex >= count)
            write(d->FromIndex, nullptr);
    for (int i = 0; i < count; ++i) {
        const TPageData* p = list->UserData(i);
        if (!p)
            continue;
        if (p->FromIndex >= count)
            write(p->FromIndex, nullptr);
        if (!p->Loadet) {
            // Unchanged, it moved: its stored annotation goes to its new slot.
            if (isNew || p->FromIndex < 0 || p->FromIndex == i)
                continue;
            const QByteArray moved = before.value(p->FromIndex).data;
            if (moved != after.value(i))
                write(i, &moved);
            continue;
        }
        if (untouched(p, i))
            continue;
        // A new file has no slots to empty.
        if (isNew && p->CurAnnotX.isEmpty())
            continue;
        std::optional<QByteArray> data = p->CurAnnotX;
        if (!isNew && p->FromIndex >= 0)
            data = ownOrMerged(i, p, before.value(p->FromIndex));
        if (data)
            saved.stamps.insert(i, write(i, &*data));
    }
}

namespace {

// The pages of a TIFF file told apart by their pixels, at their size and resolution: a page
// copied into another revision unchanged is found there, whatever its compression or
// description. Pages are decoded only where their size matches, one at a time.
class TPagePixels final {
public:
    explicit TPagePixels(QByteArray file)
        : m_file(std::move(file)), m_reader(m_file), m_offsets(Imaging::TiffPageOffsets(m_file)) {}
    int PageCount() const { return int(m_offsets.size()); }
    // The pages holding exactly the pixels of the one-page TIFF page.
    QList<int> Find(const QByteArray& page) {
        Imaging::TTiffReader one(page);
        one.OpenPage(0);
        const Imaging::TIOParams wanted = one.Params();
        QByteArray wantedPixels;
        QList<int> found;
        for (int i = 0; i < PageCount(); ++i) {
            m_reader.OpenAt(m_offsets[i]);
            const Imaging::TIOParams p = m_reader.Params();
            if (p.Width != wanted.Width || p.Height != wanted.Height ||
                p.PixelFormat != wanted.PixelFormat || p.DpiX != wanted.DpiX ||
                p.DpiY != wanted.DpiY)
                continue;
            if (wantedPixels.isEmpty())
                wantedPixels = pixelsOf(one.Decode());
            auto known = m_pixels.constFind(i);
            if (known == m_pixels.cend())
                known = m_pixels.insert(i, pixelsOf(m_reader.Decode()));
            if (*known == wantedPixels)
                found.append(i);
        }
        return found;
    }

private:
    // A digest of the picture's pixels: its format, colours and the bits of each row that belong
    // to the picture (a row's padding is no pixel).
    static QByteArray pixelsOf(const QImage& image) {
        QCryptographicHash hash(QCryptographicHash::Sha256);
        const QImage picture =
            image.depth() == 1 ? image.convertToFormat(QImage::Format_Mono) : image;
        const int format = int(picture.format());
        hash.addData(QByteArrayView(reinterpret_cast<const char*>(&format), sizeof format));
        for (const QRgb colour : picture.colorTable())
            hash.addData(QByteArrayView(reinterpret_cast<const char*>(&colour), sizeof colour));
        const qsizetype bits = qsizetype(picture.width()) * picture.depth();
        const qsizetype whole = bits / 8;
        const int rest = int(bits % 8);
        for (int y = 0; y < picture.height(); ++y) {
            const auto* row = reinterpret_cast<const char*>(picture.constScanLine(y));
            hash.addData(QByteArrayView(row, whole));
            if (rest > 0) {
                const char last = char(uchar(row[whole]) & uchar(0xFF << (8 - rest)));
                hash.addData(QByteArrayView(&last, 1));
            }
        }
        return hash.result();
    }
    QByteArray m_file;
    Imaging::TTiffReader m_reader;
    QList<quint64> m_offsets;
    QHash<int, QByteArray> m_pixels;
};

} // namespace

QHash<int, int> TFileViewerFrameTIFF::ontoValidRevision(TDokument& dok, TDCFileMethods& store,
                                                        const TDokument::EStaleRevision& stale,
                                                        int& validPages) {
    const QString readFile = dok.DMSRemoteFilename();
    dok.AssignToDokId(stale.ValidId);
    dok.LockForSave();
    const QString validFile = dok.DMSRemoteFilename();
    const TPageList* list = m_pages->imOverview();
    QHash<int, int> onto;
    QStringList lost;
    try {
        TPagePixels read(store.ReadFile(readFile)), valid(store.ReadFile(validFile));
        validPages = valid.PageCount();
        for (int i = 0; i < list->ImageCount(); ++i) {
            const TPageData* p = list->UserData(i);
            if (!p || !p->Loadet || p->CurAnnotX == p->OldAnnot)
                continue;
            // A page that has a twin in either file cannot be told from it.
            const QList<int> there = valid.Find(p->OldImage);
            if (there.size() == 1 && read.Find(p->OldImage).size() == 1)
                onto.insert(i, there.first());
            else
                lost.append(QString::number(i + 1));
        }
    } catch (const Imaging::ETiffError&) {
        // A file of pages this viewer cannot read has no page to take the annotations.
        onto.clear();
        lost.clear();
        for (int i = 0; i < list->ImageCount(); ++i)
            if (const TPageData* p = list->UserData(i);
                p && p->Loadet && p->CurAnnotX != p->OldAnnot)
                lost.append(QString::number(i + 1));
    }
    if (!lost.isEmpty())
        throw TDokument::EStaleRevision(
            stale.Message() +
                (lost.size() == 1
                     ? QStringLiteral("\n\nDie Seite %1 ist dort verändert oder entfernt; Ihre "
                                      "Anmerkungen darauf können nicht übernommen werden.")
                     : QStringLiteral("\n\nDie Seiten %1 sind dort verändert oder entfernt; Ihre "
                                      "Anmerkungen darauf können nicht übernommen werden."))
                    .arg(lost.join(QStringLiteral(", "))),
            stale.ValidId, stale.ChangedBy, stale.ChangedAt);
    return onto;
}

bool TFileViewerFrameTIFF::unchangedSince(const TSaveRecord& saved) const {
    const TPageList* list = m_pages->imOverview();
    if (list->ImageCount() != saved.pages.size() ||
        m_pages->FDeletedPages.size() != saved.deleted.size())
        return false;
    for (int i = 0; i < list->ImageCount(); ++i) {
        const TSaveRecord::Page& s = saved.pages.at(i);
        const TPageData* p = list->UserData(i);
        if (p != s.data)
            return false;
        if (p && s.loaded &&
            (p->CurImage != s.image || p->CurAnnot != s.annot || p->CurAnnotX != s.annotX ||
             p->AnnotTurn != s.turn))
            return false;
    }
    return true;
}

void TFileViewerFrameTIFF::takeSaveAsDone(const TSaveRecord& saved, bool later) {
    ++m_savesDone;
    TPageList* list = m_pages->imOverview();
    if (saved.rebased) {
        // The pages on screen are those of the revision replaced: the valid one is shown, with
        // what this save stored into it.
        const bool hadBeenSaved = FHasBeenSaved;
        Recreate(FDokument, m_pages->FEditablePages >= 2);
        FHasBeenSaved = hadBeenSaved;
        if (const auto at = saved.onto.constFind(saved.shown); at != saved.onto.cend())
            LoadImage(*at, true);
        return;
    }
    if (later && saved.pagePart)
        FHasBeenSaved = true;
    for (const QPointer<TPageData>& d : saved.deleted)
        if (d) {
            m_pages->FDeletedPages.removeOne(d.data());
            delete d.data();
        }
    // The state stored is the state to compare the next changes with. What changed since (only
    // when the save was learned stored later) stays a change against it.
    bool shownMerged = false;
    for (int i = 0; i < saved.pages.size(); ++i) {
        const TSaveRecord::Page& s = saved.pages.at(i);
        TPageData* p = s.data;
        if (!p)
            continue;
        p->FromIndex = i;
        if (!s.loaded)
            continue;
        const bool same = p->CurImage == s.image && p->CurAnnot == s.annot &&
                          p->CurAnnotX == s.annotX && p->AnnotTurn == s.turn;
        p->OldImage = s.image;
        p->OldAnnot = s.annotX;
        if (const auto stamp = saved.stamps.constFind(i); stamp != saved.stamps.cend())
            p->AnnotStamp = *stamp;
        if (const auto m = saved.merged.constFind(i); m != saved.merged.cend()) {
            if (same) {
                p->CurAnnot = m->first;
                p->CurAnnotX = m->second;
                p->OldAnnot = m->second;
                shownMerged = shownMerged || p == list->UserData(list->SelectedImage());
            } else {
                // What the other viewer stored is merged in again by the next save.
                p->AnnotStamp = 0;
            }
        }
        p->AnnotTurn = s.turn.inverted() * p->AnnotTurn;
    }
    if (m_pages->FEditablePages == 3 && (!later || !CheckPageChanged()))
        m_pages->FEditablePages = 2;
    // The page shown holds what the other viewer added now.
    if (shownMerged)
        LoadImage(list->SelectedImage(), true);
}

void TFileViewerFrameTIFF::learnFateLater(const std::exception_ptr& failure,
                                          const TSaveRecord& saved) {
    try {
        std::rethrow_exception(failure);
    } catch (const EVoskConnectionLost& lost) {
        if (saved.dok)
            Tessaly::TellWhenResolved(saved.dok->Database(), lost, QStringLiteral("Die Änderung"),
                                      this, [this, saved](bool stored) {
                                          fateLearned(saved, stored);
                                          return true;
                                      });
    } catch (...) {
    }
}

void TFileViewerFrameTIFF::fateLearned(const TSaveRecord& saved, bool stored) {
    // Not in the middle of another save, which decides what the viewer holds until it ends.
    if (m_saving) {
        QTimer::singleShot(200, this, [this, saved, stored] { fateLearned(saved, stored); });
        return;
    }
    TDokument* dok = saved.dok;
    if (!dok || dok != FDokument)
        return;
    Rtl::Guarded(
        [&] {
            // A later save started from the state as it was shown: it stands.
            if (m_savesDone != saved.savesBefore)
                return;
            const bool moved = saved.pagePart || saved.rebased;
            if (!stored) {
                // The document object goes back to the revision the edits belong to.
                if (moved && !saved.isNew && dok->Id() != saved.previousId)
                    dok->AssignToDokId(saved.previousId);
                return;
            }
            const bool reloaded = std::none_of(saved.pages.cbegin(), saved.pages.cend(),
                                               [](const TSaveRecord::Page& p) { return p.data; });
            const bool same = unchangedSince(saved);
            if (saved.rebased && !same)
                return; // the next save merges the same objects into the valid revision again
            if (reloaded && (CheckPageChanged() || CheckAnnotChanged()))
                return;
            if (saved.isNew && saved.pagePart)
                dok->SetNewDocumentFlag(false);
            if (moved && dok->Id() != saved.storedId)
                dok->AssignToDokId(saved.storedId);
            if (reloaded) {
                const bool hadBeenSaved = FHasBeenSaved || saved.pagePart;
                Recreate(dok, m_pages->FEditablePages >= 2);
                FHasBeenSaved = hadBeenSaved;
                return;
            }
            takeSaveAsDone(saved, true);
        },
        this);
}

void TFileViewerFrameTIFF::btEditSaveClick(QObject*) {
    if (imCurrentPage->IsMemoEditing())
        Korvexutils::RaiseCriticalError(TextStillEdited());
    imCurrentPageExit(nullptr);
    TPageList* list = m_pages->imOverview();
    if (list->ImageCount() == 0)
        throw EImagesException(17133, textMinOnePage());
    DokumentChanging();

    const bool isNew = FDokument && FDokument->NewDocumentFlag();
    const bool pagesChanged = CheckPageChanged();
    const bool annotChanged = CheckAnnotChanged();
    const bool pagePart = pagesChanged || isNew;
    // Moved pages and deleted stored ones shift the annotation slots too, not only edited
    // annotations.
    const bool annotPart = annotChanged || pagesChanged;
    if (!pagePart && !annotPart) {
        ClearUndo(false);
        ClearStatus(false);
        return;
    }
    if (!FDokument)
        throw EImagesException(QStringLiteral("Die Seiten können ohne Dokument nicht gespeichert werden."));

    TDokument& dok = *FDokument;
    TVoskDatabase& db = dok.Database();
    TDCFileMethods store(&db);
    const int previousId = isNew ? 0 : dok.Id();
    bool posted = false;
    bool revised = false;
    TSaveRecord saved = recordSave(isNew, pagePart);
    // The fate of an earlier save learned meanwhile waits for this one to end.
    const QScopedValueRollback saving(m_saving, true);
    // The new document's record, and the owner's question about it (and about a pending edit
    // the insert posts first), before the save's transaction holds anything.
    if (pagePart && isNew) {
        // A preview's document object may never have been opened on any record.
        if (!dok.Active())
            dok.AssignToDokId(0);
        // What the scan or preview prepared is what the new document gets.
        dok.InsertData().Active = true;
        dok.Insert();
        try {
            if (dok.BeforePost)
                dok.BeforePost(&dok);
        } catch (...) {
            if (dok.InEdit())
                dok.Cancel();
            throw;
        }
    }
    {
        // Everything up to the commit is one transaction: a failure, or a client killed on the
        // way, stores nothing, and the viewer keeps the user's pages and annotations.
        TVoskTransaction tx(db);
        try {
            // Held to the commit: another user's lock, the user's own on another machine, or a
            // newer revision made since this viewer read the document refuses the whole save;
            // annotations alone go into the newer revision where it kept their pages.
            if (!isNew) {
                try {
                    dok.LockForSave();
                } catch (const TDokument::EStaleRevision& stale) {
                    if (pagePart || stale.ValidId <= 0)
                        throw;
                    saved.rebased = true;
                    saved.onto = ontoValidRevision(dok, store, stale, saved.validPages);
                }
            }
            // The slots as stored before this save: another viewer's writes since this one read
            // the pages are merged in, and the stamps placed and removed are counted against them.
            QList<TDCAnnotationSlot> before;
            if (annotPart && !isNew) {
                before = storedSlots(store, dok.DMSRemoteFilename(), saved);
                checkDeletedPages(before);
            }
            if (pagePart && isNew) {
                const QString fileName = TDokument::DMSGenerateFileName(QStringLiteral(".tiff"));
                dok.FieldByName(QString::fromLatin1(TDokument::fnFileName)).SetValue(fileName);
                dok.FieldByName(QString::fromLatin1(TDokument::fnOrigFileName)).SetValue(fileName);
                if (dok.FieldByName(QString::fromLatin1(TDokument::fnSource)).AsString().isEmpty())
                    dok.FieldByName(QString::fromLatin1(TDokument::fnSource)).SetValue(QStringLiteral("image"));
                for (const auto& [param, field] : {std::pair{"pdtablename", TDokument::fnTableName},
                                                   std::pair{"pddbrid", TDokument::fnDbrid}}) {
                    const auto value = dok.FindParam(QString::fromLatin1(param));
                    if (value && !value->isNull() &&
                        dok.FieldByName(QString::fromLatin1(field)).Value().isNull())
                        dok.FieldByName(QString::fromLatin1(field)).SetValue(*value);
                }
                const QString writing = makeText(17110, QStringLiteral("Speichere Bilddatei"));
                SetStatus(writing, 10, false);
                logEvent(kSaveSource);
                checkPageFormats(writing, 10, 13);
                QByteArray tiff = m_pages->SaveToStreamTIFF(saveProgress(writing, 13, 16));
                TProgressBuffer temp(&tiff, saveProgress(writing, 16, 19));
                temp.open(QIODevice::ReadOnly);
                const TDCStoredFile stored = store.WriteFile(temp, dok.DMSRemoteFilename());
                dok.FieldByName(QString::fromLatin1(TDokument::fnHash))
                    .SetValue(QString::fromLatin1(stored.sha256));
                dok.FieldByName(QString::fromLatin1(TDokument::fnMd5))
                    .SetValue(QString::fromLatin1(stored.md5));
                dok.FieldByName(QString::fromLatin1(TDokument::fnDate)).SetValue(QDateTime::currentDateTime());
                SetStatus(QStringLiteral("Dokumentverwaltung aktualisieren"), 20, false);
                dok.Post(false);
                posted = true;
            } else if (pagePart) {
                const QString writing = makeText(17110, QStringLiteral("Speichere Bilddatei"));
                SetStatus(writing, 10, false);
                // The stored file is read once, its hash checked: the pages never loaded are
                // copied from it, as are the loaded ones that stayed as they were.
                m_pages->ReadStoredPages(saveProgress(writing, 10, 30));
                const auto release = qScopeGuard([this] { m_pages->ReleaseStoredPages(); });
                checkPageFormats(writing, 30, 50);
                SetStatus(writing, 50, false);
                logEvent(kSaveSource);
                QByteArray tiff = m_pages->SaveToStreamTIFF(saveProgress(writing, 50, 70));
                m_pages->ReleaseStoredPages();
                TProgressBuffer temp(&tiff, saveProgress(writing, 70, 89));
                temp.open(QIODevice::ReadOnly);
                revised = true;
                dok.CreateNewRevision(temp, RevisionOptions(dok), QStringLiteral("image"), {}, {});
            }
            Rtl::FaultPoint("TFileViewerFrameTIFF.btEditSaveClick.annotations");
            // A new revision starts with copies of the slots read above, stamps and all.
            QList<QByteArray> after;
            if (annotPart) {
                SetStatus(QStringLiteral("Kommentare speichern"), 90, true);
                writeAnnotationSlots(store, dok.DMSRemoteFilename(), isNew, before, after, saved);
                ClearStatus(true);
            }
            Rtl::FaultPoint("TFileViewerFrameTIFF.btEditSaveClick.stamps");
            QList<QByteArray> beforeData;
            beforeData.reserve(before.size());
            for (const TDCAnnotationSlot& slot : std::as_const(before))
                beforeData.append(slot.data);
            DokumentChanged(beforeData, annotPart ? after : beforeData);
            Rtl::FaultPoint("TFileViewerFrameTIFF.btEditSaveClick.commit");
            saved.storedId = dok.Id();
            tx.Commit();
        } catch (...) {
            const std::exception_ptr failure = std::current_exception();
            tx.Rollback();
            ClearStatus(false);
            // The document object goes back to what is stored: the revision it showed, or the
            // insert not yet made. The connection that failed the save may fail this too: the
            // save's own failure says what became of it, a second "nichts ausgeführt" would
            // contradict that.
            Rtl::Guarded([&] {
                try {
                    if (dok.InEdit())
                        dok.Cancel();
                    if ((revised || saved.rebased) && dok.Id() != previousId)
                        dok.AssignToDokId(previousId);
                    else if (posted)
                        dok.Refresh(false, true);
                } catch (const EVoskConnectionLost& lost) {
                    logEvent(kSaveSource + QStringLiteral(": ") + lost.Message());
                }
            });
            if (isNew && posted)
                dok.SetNewDocumentFlag(true);
            learnFateLater(failure, saved);
            try {
                std::rethrow_exception(failure);
            } catch (const TDokument::EStaleRevision& stale) {
                offerValidRevision(*this, dok, stale);
            } catch (const EAnnotConflict& conflict) {
                offerStoredAnnotations(*this, dok, conflict);
            }
        }
    }

    // Stored. What follows cannot undo the save: its failures are shown, and the save goes on.
    if (pagePart && isNew) {
        dok.SetNewDocumentFlag(false);
        afterStored([&] { dok.DMSDoAutoExport(); }, nullptr);
    }
    QStringList codes;
    if (pagePart) {
        SetStatus(QStringLiteral("Barcodes suchen"), 70, false);
        if (isNew && FDMSScan_BarcodeMode != kNoBarcodeMode) {
            try {
                DoScanBarcodes(codes, FDMSScan_BarcodeMode);
            } catch (const EVoskException& e) {
                Korvexutils::ShowError(QString::fromLatin1(e.ClassName()) +
                                       QStringLiteral(" in TFormFilePreview.DoScanBarcodes: ") + e.Message());
            } catch (const std::exception& e) {
                Korvexutils::ShowError(QStringLiteral("Exception in TFormFilePreview.DoScanBarcodes: ") +
                                       QString::fromLocal8Bit(e.what()));
            }
        }
    }
    // Only a stored revision counts for the close event; annotations alone make none.
    if (pagePart)
        FHasBeenSaved = true;
    if (pagePart && FOnDokumentEvent && FDokument) {
        try {
            FOnDokumentEvent(this, FDokument, isNew ? demNewDokument : demNewRevision,
                             isNew ? codes : QStringList());
        } catch (const EAbort&) {
        } catch (const EVoskConnectionLost& lost) {
            Korvexutils::ShowError(Tessaly::StoredNotShownText(lost));
        } catch (const EVoskException& e) {
            Korvexutils::ShowError(QString::fromLatin1(e.ClassName()) +
                                   QStringLiteral(" in TFormFilePreview.OnDokumentEvent: ") + e.Message());
        } catch (const std::exception& e) {
            Korvexutils::ShowError(QStringLiteral("Exception in TFormFilePreview.OnDokumentEvent: ") +
                                   QString::fromLocal8Bit(e.what()));
        }
    }
    if (pagePart) {
        SetStatus(QStringLiteral("Zusammenhängende Dokumente suchen"), 80, false);
        afterStored([this] { ShowRelatedDokuments(); }, this);
        ClearStatus(false);
    }
    takeSaveAsDone(saved, false);
    ClearUndo(false);
    ClearStatus(false);
}

// ---------------------------------------------------------------------------------------------
// Closing

void TFileViewerFrameTIFF::FormCloseQuery(QObject* Sender, bool& CanClose) {
    TFileViewerFrame::FormCloseQuery(Sender, CanClose);
    if (pnShowScan->isVisible()) {
        btBreakScanClick();
        CanClose = false;
    }
    if (!CanClose || !FAllowSave)
        return;
    // A text still being typed is taken into the page first, so that it is asked for and kept.
    if (imCurrentPage->IsMemoEditing())
        imCurrentPage->MemoEditEnd();
    imCurrentPageExit(nullptr);
    if (!CheckPageChanged() && !CheckAnnotChanged())
        return;
    const QString answer = Korvexutils::RaiseQuestionBtn(
        makeText(17125, QStringLiteral("Die Seite wurde verändert. Möchten Sie die Änderungen speichern?")),
        Sender ? QStringLiteral("Yes|No|Cancel") : QStringLiteral("Yes|No"), 1, Vcl::mtConfirmation);
    if (answer == u"Yes") {
        // A save that fails keeps the window open with the edits.
        CanClose = false;
        btEditSaveClick(nullptr);
        CanClose = true;
    } else if (answer != u"No") {
        CanClose = false;
    }
}

void TFileViewerFrameTIFF::SplitDokumentAfterPost(QObject* Sender) {
    auto* created = qobject_cast<TDokument*>(Sender);
    if (!created || !FDokument)
        return;
    TVoskQuery2 q(&FDokument->Database(),
                  QStringLiteral("INSERT INTO picndokulink (pdl_pd_id, pdl_tablename, pdl_dbrid) "
                                 "SELECT :id, pdl_tablename, pdl_dbrid FROM picndokulink WHERE "
                                 "pdl_pd_id=:oid"));
    q.Bind(QStringLiteral("id"), created->Id()).Bind(QStringLiteral("oid"), FDokument->Id());
    q.ExecSQL();
}

// ---------------------------------------------------------------------------------------------
// Page commands of the edit tab

void TFileViewerFrameTIFF::btEditDeleteClick(QObject*) {
    TPageList* list = m_pages->imOverview();
    const int page = list->SelectedImage();
    if (page < 0)
        return;
    if (list->ImageCount() <= 1)
        Korvexutils::RaiseCriticalError(textMinOnePage());
    checkPageCommand();
    // Its stored annotations must be known for the rights and stamp checks of the save.
    LoadImage(page, false);
    TPageData* data = list->UserData(page);
    // A page of the stored file is remembered, so that the save empties its annotation slot and
    // checks the right to delete; a page not yet stored just goes.
    if (data && data->FromIndex >= 0) {
        list->SetUserData(page, nullptr);
        m_pages->FDeletedPages.append(data);
    }
    TPageData::_Destroy(list, page);
    list->DeleteImage(page);
    RefreshTabs();
    LoadImage(std::min(page, list->ImageCount() - 1), true);
    ClearUndo(false);
    ClearStatus(false);
    FormResize(nullptr);
}

void TFileViewerFrameTIFF::btEditAnnotClick(QObject*) {
    if (!Korvexutils::RaiseQuestionYes(makeText(
            17136, QStringLiteral("Scannen/Bearbeiten der Seiten jetzt beenden, um Anmerkungen "
                                  "bearbeiten zu können?"))))
        return;
    btEditSaveClick(nullptr);
    // Loading again starts a new viewing; what was stored in this one still counts when it hides.
    const bool saved = FHasBeenSaved;
    Recreate(FDokument, false);
    FHasBeenSaved = saved;
    ribMenu->SetActiveTab(ribMenuAnnotation);
}
