// Databases as the last state before migrations made them (tests/admin/databases), upgraded by the
// administration command as a superuser: every row and every stored file kept, the program then
// working on them as a user with a role of their own, and a second upgrade changing nothing.
#include "AdminSupport.h"

#include "UHostLogin.h"

#include <Dataclient_files.h>
#include <DialogAnswerer.h>
#include <TVoskDocumentViewer.h>
#include <UDM1.h>
#include <Ukorvexclasses.Dokument.h>
#include <UnitTable.h>

#include <QCoreApplication>
#include <QRegularExpression>

#include <algorithm>
#include <iterator>

#include <gtest/gtest.h>

using namespace admintest;

namespace {

class Upgrade : public ::testing::Test {
protected:
    void TearDown() override {
        for (const QString& db : m_databases)
            DropDatabaseAndGroups(db);
        Shell(QStringLiteral("psql -X -q -d postgres -c 'DROP ROLE IF EXISTS mueller'"),
              QProcessEnvironment::systemEnvironment());
    }
    QString Restored(const QString& dump) { return m_databases.emplace_back(Restore(dump)); }
    static Ran Upgraded(const QString& db) {
        return KorvexDb(QStringLiteral("upgrade dbname=%1").arg(db));
    }
    std::vector<QString> m_databases;
    testsupport::DialogAnswerer m_answers;
};

TEST_F(Upgrade, TheDemoOfBeforeKeepsEveryRowAndFileAndWorksForAUserOfItsOwn) {
    const QString db = Restored(QStringLiteral("demo-86a98cb.dump"));
    const Contents before = Read(db);
    ASSERT_EQ(before.objects.size(), 14);
    const Ran first = Upgraded(db);
    ASSERT_EQ(first.code, 0) << first.output.toStdString();
    EXPECT_TRUE(first.output.contains(QStringLiteral("Migration 0001_")))
        << first.output.toStdString();

    const Contents after = Read(db);
    for (auto t = before.rows.cbegin(); t != before.rows.cend(); ++t) {
        if (t.key() == u"public.korvex_schema") // dropped: the generation counts on a sequence
            continue;
        for (auto r = t->cbegin(); r != t->cend(); ++r)
            EXPECT_EQ(after.rows.value(t.key()).value(r.key()), r.value()) << t.key().toStdString();
    }
    EXPECT_EQ(after.objects, before.objects);

    // The demo's user gets a role of his own; his program opens the delivery note the superuser
    // stored back then, and a stamp's picture.
    const Ran added = KorvexDb(QStringLiteral("adduser dbname=%1 mueller").arg(db));
    ASSERT_EQ(added.code, 0) << added.output.toStdString();
    {
        TDM1 dm;
        UHostLogin::Login(dm, QStringLiteral("user=mueller dbname=%1").arg(db), QString());
        Rtl::Package::Get(QStringLiteral("hadrel")).Initialize();
        EXPECT_EQ(dm.LoginName(), QStringLiteral("mueller"));
        EXPECT_EQ(dm.MitNr(), 2);
        {
            TVoskDocumentViewer viewer;
            viewer.LoadDocument(dm.LoadVar(QStringLiteral("SELECT pd_id FROM picndoku WHERE "
                                                          "pd_descr = 'Lieferscheine (12 Seiten)'"))
                                    .toInt());
            EXPECT_EQ(viewer.PreviewKind(), QStringLiteral("tiff"))
                << viewer.PreviewText().toStdString();
            EXPECT_EQ(TDCFileMethods().ReadFile(QStringLiteral("Stempel/Bezahlt.bmp")).size(),
                      57654);
        }
        Rtl::Package::Get(QStringLiteral("hadrel")).Finalize();
    }

    const QString upgraded = Dump(db);
    const Ran second = Upgraded(db);
    ASSERT_EQ(second.code, 0) << second.output.toStdString();
    EXPECT_TRUE(second.output.contains(QStringLiteral("keine neue Migration")));
    EXPECT_EQ(Dump(db), upgraded);
}

TEST_F(Upgrade, TheBaseOfBeforeUpgradedIsWhatInitMakes) {
    const QString old = Restored(QStringLiteral("base-86a98cb.dump"));
    ASSERT_EQ(Upgraded(old).code, 0);
    const QString fresh = m_databases.emplace_back(
        QStringLiteral("t_%1_init").arg(QCoreApplication::applicationPid()));
    const Ran init = Shell(QStringLiteral("psql -X -q -d postgres -c 'CREATE DATABASE %1' && "
                                          "scripts/korvex-db init dbname=%1")
                               .arg(fresh),
                           QProcessEnvironment::systemEnvironment());
    ASSERT_EQ(init.code, 0) << init.output.toStdString();
    // Alike but for the names of their group roles, when migrations were applied, and how often
    // the schema's generation moved.
    const auto alike = [](QString dump, const QString& db) {
        static const QRegularExpression applied(
            QStringLiteral("^(\\d+\\t\\d{4}_\\w+\\t)[^\\t]+(\\t\\w+)$"),
            QRegularExpression::MultilineOption);
        static const QRegularExpression generation(
            QStringLiteral("(setval\\('public.korvex_schema_generation', )\\d+, \\w+"));
        return dump.replace(db + u'_', QStringLiteral("DB_"))
            .replace(applied, QStringLiteral("\\1-\\2"))
            .replace(generation, QStringLiteral("\\1-"));
    };
    // Line by line in any order: rows that came in another order are the same rows.
    QStringList a = alike(Dump(old), old).split(u'\n'), b = alike(Dump(fresh), fresh).split(u'\n');
    a.sort();
    b.sort();
    QStringList onlyA, onlyB;
    std::set_difference(a.cbegin(), a.cend(), b.cbegin(), b.cend(), std::back_inserter(onlyA));
    std::set_difference(b.cbegin(), b.cend(), a.cbegin(), a.cend(), std::back_inserter(onlyB));
    EXPECT_TRUE(onlyA.isEmpty() && onlyB.isEmpty())
        << "upgraded only:\n"
        << onlyA.join(u'\n').toStdString() << "\ninit only:\n"
        << onlyB.join(u'\n').toStdString();
}

} // namespace
