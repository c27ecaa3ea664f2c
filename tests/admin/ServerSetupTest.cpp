// A company's server set up from an empty cluster of the test's own by the README's commands as
// written (a superuser only where they say sudo -u postgres, everything else as the database's
// owner, who is none), then the program as each of three users with roles of their own: anna and
// bernd, and chef, an administrator.
#include "AdminSupport.h"

#include "TMainForm.h"
#include "UHostLogin.h"
#include "UHostModules.h"

#include <DatabaseVersion.h>
#include <Dataclient_files.h>
#include <DialogAnswerer.h>
#include <EventGuard.h>
#include <TVoskDocumentViewer.h>
#include <UConstants.h>
#include <UDM1.h>
#include <UDataModul_Dunmere.h>
#include <UDokuPopupMenu.h>
#include <Ukorvexclasses.Dokument.h>
#include <UnitTable.h>
#include <Vcl.Forms.h>
#include <VoskDatabase.h>
#include <VoskQuery2.h>
#include <Voskdbcontrols.h>

#include <QAction>
#include <QApplication>
#include <QBuffer>
#include <QMenu>
#include <QMenuBar>
#include <QPlainTextEdit>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

using namespace admintest;
using testsupport::DialogAnswerer;

namespace {

class ServerSetup : public ::testing::Test {
public:
    static void SetUpTestSuite() {
        s_cluster = new Cluster;
        if (!s_cluster->Started())
            return;
        static const QString sudo = QStringLiteral("sudo -u postgres ");
        for (QString line : ReadmeBlock(QStringLiteral("Setting up a server"))) {
            QProcessEnvironment env = ServerEnv(s_cluster->Host());
            if (line.startsWith(sudo)) {
                line = line.mid(sudo.size());
                env.insert(QStringLiteral("PGUSER"), QStringLiteral("postgres"));
                s_superuser << line.section(u' ', 0, 1);
            }
            const Ran ran = Shell(line, env);
            s_log += QStringLiteral("$ ") + line + u'\n' + ran.output;
            if (ran.code != 0) {
                s_failed = line;
                return;
            }
            s_steps << line;
        }
        // What a user works on: an address and a document type, made by the owner.
        if (Shell(QStringLiteral("psql -X -q -v ON_ERROR_STOP=1 -d korvex -c \"INSERT INTO "
                                 "adressen (name, ort) VALUES ('Brandt KG', 'Köln'); INSERT INTO "
                                 "dokutypes (dt_id, dt_descr) VALUES ('KO', 'Korrespondenz')\""),
                  EnvAs(QStringLiteral("korvex_owner")))
                .code != 0) {
            s_failed = QStringLiteral("the owner's rows");
            return;
        }
        // The program's data module before the packages, as the program has it.
        s_dm = new TDM1(nullptr, true);
        Rtl::Package::Get(QStringLiteral("hadrel")).Initialize();
        UHostModules::Register();
    }
    static void TearDownTestSuite() {
        if (s_dm) {
            UHostModules::Unregister();
            Rtl::Package::Get(QStringLiteral("hadrel")).Finalize();
        }
        delete s_dm;
        s_dm = nullptr;
        delete s_cluster;
        s_cluster = nullptr;
    }

protected:
    void SetUp() override {
        ASSERT_TRUE(s_cluster->Started());
        ASSERT_TRUE(s_failed.isEmpty()) << "failed: " << s_failed.toStdString() << "\n"
                                        << s_log.toStdString();
        CurrentSession_UConstants().SetDocumentsPath(m_docs.path());
    }
    void TearDown() override {
        m_system.reset();
        CurrentSession_UConstants().SetDocumentsPath(QString());
    }

    // The program started as user (korvex-erp URI --user announced): its data module is the
    // global one the packages work with.
    TDM1& Start(const QString& user, const QString& announced = {}) {
        s_dm->Disconnect();
        s_dm->SetLoginName(QString());
        m_system.reset(UHostLogin::Login(*s_dm, As(user), announced));
        return *s_dm;
    }
    // Another user's program at the same time, on a data module of its own.
    static void StartPrivate(TDM1& dm, const QString& user) { dm.Connect(As(user)); }

    // A shell on the server with libpq's user set to role.
    static QProcessEnvironment EnvAs(const QString& role) {
        QProcessEnvironment env = ServerEnv(s_cluster->Host());
        env.insert(QStringLiteral("PGUSER"), role);
        return env;
    }
    static QString As(const QString& user) {
        return s_cluster->ConnInfo(user, QStringLiteral("korvex"));
    }
    // One statement on a connection of the user's own, as the program's SQL module runs it.
    static QString Sql(TDM1& dm, const QString& sql) {
        try {
            return dm.LoadVar(sql).toString();
        } catch (const EVoskDatabaseError& e) {
            return QStringLiteral("refused: ") + e.Message() + u' ' + e.ServerMessage();
        }
    }
    // A text file of anna's on the address, stored by the program on her connection.
    static int StoreDocument(TDM1& dm, const QByteArray& bytes) {
        TDokument doc;
        doc.SetDatabase(&dm.Database());
        doc.InsertData() = {
            true,      QStringLiteral("Lieferverzug"), QStringLiteral("KO"), QString(),
            QString(), QStringLiteral("file")};
        QBuffer b;
        b.setData(bytes);
        b.open(QIODevice::ReadOnly);
        return doc.DMSAddFileAsBLOB(
            b, QStringLiteral("lieferverzug.txt"), QStringLiteral("adressen"),
            dm.LoadVar(QStringLiteral("SELECT min(dbrid) FROM adressen")).toString());
    }

    // The lock menu of a document as the documents window builds it.
    struct LockMenu {
        explicit LockMenu(TDokument& doc)
            : parent(bar.addAction(QStringLiteral("Bearbeiten"))),
              menu(new TSperrDokuPopupMenu(parent, &doc, nullptr, false)) {
            menu->CreateSubItems(true);
        }
        QMenu bar;
        QAction* parent;
        std::unique_ptr<TSperrDokuPopupMenu> menu;
    };

    static inline Cluster* s_cluster = nullptr;
    static inline TDM1* s_dm = nullptr;
    std::unique_ptr<TVoskDM_Dunmere> m_system;
    static inline QString s_failed, s_log;
    static inline QStringList s_steps, s_superuser;
    testsupport::TempRegistry m_registry;
    DialogAnswerer m_answers;
    QTemporaryDir m_docs;
};

TEST_F(ServerSetup, TheStepsAsWrittenNeedTheSuperuserOnlyWhereTheySay) {
    // Everything else ran without a user of libpq's environment: as the role its URI names.
    EXPECT_EQ(s_superuser, (QStringList{QStringLiteral("createuser --createrole"),
                                        QStringLiteral("createdb --owner"),
                                        QStringLiteral("scripts/korvex-db superuser")}));
    EXPECT_GE(s_steps.size(), 6);
    EXPECT_TRUE(
        s_log.contains(QStringLiteral("Datenbank korvex eingerichtet, Stand %1")
                           .arg(Dunmere::KnownMigrations().last(), 4, 10, QLatin1Char('0'))))
        << s_log.toStdString();
    TDM1 owner(nullptr, false);
    owner.Connect(As(QStringLiteral("korvex_owner")));
    // Login roles are the owner and the users; only the cluster's own is a superuser; the schema
    // belongs to the owner, and the schema made no role of its own.
    EXPECT_EQ(Sql(owner, QStringLiteral("SELECT string_agg(rolname || CASE WHEN rolsuper THEN '*' "
                                        "ELSE '' END, ',' ORDER BY rolname) FROM pg_roles WHERE "
                                        "rolcanlogin")),
              QStringLiteral("anna,bernd,chef,korvex_owner,postgres*"));
    EXPECT_EQ(
        Sql(owner, QStringLiteral("SELECT string_agg(DISTINCT pg_get_userbyid(relowner), ',') "
                                  "FROM pg_class WHERE relnamespace = 'public'::regnamespace")),
        QStringLiteral("korvex_owner"));
    // The owner's migrations may replace the generation function's body: the event trigger the
    // superuser made runs it.
    const QString generation =
        Sql(owner, QStringLiteral("SELECT last_value FROM korvex_schema_generation"));
    owner.ExecSQL(
        QStringLiteral("CREATE OR REPLACE FUNCTION korvex_schema_changed() RETURNS "
                       "event_trigger LANGUAGE plpgsql SECURITY DEFINER SET search_path = "
                       "public, pg_temp AS $$ BEGIN PERFORM setval('korvex_schema_generation', "
                       "(SELECT last_value FROM korvex_schema_generation) + 10); END $$"));
    EXPECT_EQ(Sql(owner, QStringLiteral("SELECT last_value FROM korvex_schema_generation")),
              QString::number(generation.toLongLong() + 10));
    // A user reads the rights and the roles but may not write them.
    TDM1 anna(nullptr, false);
    anna.Connect(As(QStringLiteral("anna")));
    EXPECT_EQ(Sql(anna, QStringLiteral("SELECT count(*) FROM mitarbeiter")), QStringLiteral("3"));
    EXPECT_TRUE(Sql(anna, QStringLiteral("UPDATE mitarbeiter SET m_admin = true RETURNING 1"))
                    .startsWith(QStringLiteral("refused")));
    EXPECT_TRUE(Sql(anna, QStringLiteral("INSERT INTO korvex_roles VALUES ('anna', 'admins_group') "
                                         "RETURNING 1"))
                    .startsWith(QStringLiteral("refused")));
}

TEST_F(ServerSetup, EveryModuleOfTheMenuOpensForAUserWithARoleOfHisOwn) {
    TDM1& dm = Start(QStringLiteral("bernd"));
    TMainForm main;
    // As a click on the menu runs: a failure ends in a message, which fails the test.
    main.OnMenuEntry = [](const QString& cls, int) {
        Rtl::Guarded([&] { Voskdbcontrols::DoStartModuleByClass(cls, {}, false, nullptr); });
    };
    main.LoadMainMenu();
    main.show();
    // The lookup module opens its list at once, modal: it is closed as a user would.
    QStringList modals;
    QTimer closer;
    QObject::connect(&closer, &QTimer::timeout, [&] {
        if (QWidget* w = QApplication::activeModalWidget()) {
            modals << QString::fromLatin1(w->metaObject()->className());
            w->close();
        }
    });
    closer.start(20);
    QStringList started;
    for (QAction* top : main.menuBar()->actions())
        for (QAction* entry : top->menu() ? top->menu()->actions() : QList<QAction*>())
            if (const QString cls = entry->data().toString(); !cls.isEmpty()) {
                entry->trigger();
                QTest::qWait(50);
                started << cls;
            }
    EXPECT_GE(started.size(), 9) << started.join(u' ').toStdString();
    QStringList open;
    for (QWidget* w : QApplication::allWidgets())
        open << QString::fromLatin1(w->metaObject()->className());
    for (const QString& cls : started)
        EXPECT_TRUE(open.contains(cls)) << cls.toStdString() << " did not open";
    EXPECT_EQ(modals, QStringList{QStringLiteral("TFormF2List")});
    EXPECT_EQ(m_answers.Questions().size(), 0u);
    // The program holds one connection for its session.
    EXPECT_EQ(
        Sql(dm, QStringLiteral("SELECT count(*) FROM pg_stat_activity WHERE usename = 'bernd'")),
        QStringLiteral("1"));
    closer.stop();
    main.CloseModules();
}

TEST_F(ServerSetup, AUserReadsAndPreviewsWhatAnotherStored) {
    TDM1 anna(nullptr, false);
    StartPrivate(anna, QStringLiteral("anna"));
    const int id = StoreDocument(anna, "Die Lieferung vom 3. März fehlt noch.");
    ASSERT_GT(id, 0);

    Start(QStringLiteral("bernd"));
    TDokument doc;
    doc.AssignToDokId(id);
    TVoskDocumentViewer viewer;
    viewer.LoadDocument(id);
    ASSERT_EQ(viewer.PreviewKind(), QStringLiteral("text")) << viewer.PreviewText().toStdString();
    EXPECT_EQ(viewer.findChild<QPlainTextEdit*>(QStringLiteral("memoPreview"))->toPlainText(),
              QStringLiteral("Die Lieferung vom 3. März fehlt noch."));
    EXPECT_EQ(TDCFileMethods().ReadFile(doc.DMSRemoteFilename()),
              QByteArray("Die Lieferung vom 3. März fehlt noch."));

    // A file the group was never given (stored by the owner's own hand) is refused with the
    // reason, in the preview as when opened.
    const QString taken =
        Shell(QStringLiteral(
                  "psql -X -q -A -t -v ON_ERROR_STOP=1 -d korvex -c \"DO \\$\\$ BEGIN EXECUTE "
                  "format('ALTER LARGE OBJECT %s OWNER TO korvex_owner', (SELECT oid FROM "
                  "dms_file WHERE name = '%1')); END \\$\\$\"")
                  .arg(doc.DMSRemoteFilename()),
              EnvAs(QStringLiteral("postgres")))
            .output;
    EXPECT_TRUE(taken.isEmpty()) << taken.toStdString();
    viewer.LoadDocument(0);
    viewer.LoadDocument(id);
    EXPECT_EQ(viewer.PreviewKind(), QStringLiteral("error"));
    EXPECT_TRUE(viewer.PreviewText().startsWith(
        QStringLiteral("Keine Berechtigung, die Datei „%1“ im Dokumentenspeicher zu lesen")
            .arg(doc.DMSRemoteFilename())))
        << viewer.PreviewText().toStdString();
    try {
        TDCFileMethods().ReadFile(doc.DMSRemoteFilename());
        ADD_FAILURE() << "an unreadable file was read";
    } catch (const EVoskException& e) {
        EXPECT_TRUE(e.Message().contains(QStringLiteral("korvex-db upgrade")))
            << e.Message().toStdString();
    }
}

TEST_F(ServerSetup, TheOwnerBacksUpWhatUsersStoredAndUpgradesAsWritten) {
    TDM1 anna(nullptr, false);
    StartPrivate(anna, QStringLiteral("anna"));
    const QByteArray bytes = "Die Rechnung vom 9. März ist bezahlt.";
    ASSERT_GT(StoreDocument(anna, bytes), 0);

    // The section's commands as written, in a folder of the administrator's.
    QTemporaryDir home;
    for (QString line : ReadmeBlock(QStringLiteral("Upgrading"))) {
        line.replace(QStringLiteral("scripts/"), SourceDir() + QStringLiteral("/scripts/"));
        const Ran ran = Shell(line, ServerEnv(s_cluster->Host()), home.path());
        EXPECT_EQ(ran.code, 0) << line.toStdString() << "\n" << ran.output.toStdString();
    }
    const Ran backup = Shell(QStringLiteral("pg_restore -f - korvex.dump"),
                             ServerEnv(s_cluster->Host()), home.path());
    ASSERT_EQ(backup.code, 0) << backup.output.left(2000).toStdString();
    EXPECT_TRUE(backup.output.contains(
        QStringLiteral("lowrite(0, '\\x%1')").arg(QString::fromLatin1(bytes.toHex()))));
}

TEST_F(ServerSetup, TheServerTakesTheLoginFromTheRoleNotFromTheClient) {
    TDM1& bernd = Start(QStringLiteral("bernd"), QStringLiteral("chef"));
    EXPECT_EQ(bernd.LoginName(), QStringLiteral("bernd"));
    EXPECT_FALSE(bernd.IsAdmin());
    EXPECT_EQ(Sql(bernd, QStringLiteral("SELECT set_config('korvex.login', 'chef', false) || "
                                        "korvex_session_login()")),
              QStringLiteral("chefbernd"));
    EXPECT_EQ(Sql(bernd, QStringLiteral("INSERT INTO adressen (name, insert_by) VALUES ('Test', "
                                        "'chef') RETURNING insert_by")),
              QStringLiteral("bernd"));
    TDM1 chef(nullptr, false);
    StartPrivate(chef, QStringLiteral("chef"));
    EXPECT_TRUE(chef.IsAdmin());
    EXPECT_EQ(Sql(chef, QStringLiteral("DELETE FROM adressen WHERE name = 'Test' RETURNING "
                                       "modified_by")),
              QString());
}

TEST_F(ServerSetup, OnlyAnAdministratorReleasesAnotherUsersCheckOut) {
    TDM1 anna(nullptr, false);
    StartPrivate(anna, QStringLiteral("anna"));
    TDokument annas;
    annas.SetDatabase(&anna.Database());
    annas.AssignToDokId(StoreDocument(anna, "Fassung 1"));
    annas.LockRevision(m_docs.filePath(QStringLiteral("anna.txt")));
    const int id = annas.Id();
    const QString lock = QStringLiteral("SELECT coalesce(r.pdr_lock_user, '-') FROM picndoku d "
                                        "JOIN picndoku_revision r ON r.pdr_revision_id = "
                                        "d.pd_revision_id WHERE d.pd_id = %1")
                             .arg(id);

    {
        // bernd, announcing the administrator: the menu offers no release, and neither the
        // server's procedure nor a plain update releases it.
        TDM1& bernd = Start(QStringLiteral("bernd"), QStringLiteral("chef"));
        TDokument doc;
        doc.AssignToDokId(id);
        EXPECT_FALSE(LockMenu(doc).menu->miRevisionUnlock->isEnabled());
        const QString refusal =
            QStringLiteral("Keine Berechtigung, die Sperre von anna aufzuheben");
        const auto refused = [&] {
            EXPECT_EQ(Sql(bernd, QStringLiteral("SELECT korvex_session_login() || ' ' || "
                                                "korvex_session_is_admin()")),
                      QStringLiteral("bernd false"));
            EXPECT_TRUE(
                Sql(bernd, QStringLiteral("CALL picndoku__lock_or_checkout__remove(NULL, %1, 0, "
                                          "false)")
                               .arg(id))
                    .contains(refusal));
            EXPECT_TRUE(
                Sql(bernd, QStringLiteral("UPDATE picndoku_revision SET pdr_lock_user = NULL "
                                          "RETURNING 1"))
                    .contains(refusal));
            EXPECT_EQ(Sql(bernd, lock), QStringLiteral("anna"));
        };
        refused();
        // Nor do tables of his session that stand for those telling who he is: a session's
        // temporary tables are looked up first, before the catalogue's. His role as chef's...
        for (const char* sql :
             {"CREATE TEMP TABLE pg_roles AS SELECT oid, rolname FROM pg_catalog.pg_roles",
              "UPDATE pg_temp.pg_roles SET oid = (SELECT oid FROM pg_catalog.pg_roles WHERE "
              "rolname = 'chef') WHERE rolname = 'bernd'"})
            bernd.ExecSQL(QString::fromLatin1(sql));
        refused();
        // ... no role of his own, and every user an administrator, announcing chef.
        for (const char* sql : {"CREATE TEMP TABLE korvex_roles (rolname name, kind text)",
                                "CREATE TEMP TABLE mitarbeiter AS SELECT * FROM public.mitarbeiter",
                                "UPDATE pg_temp.mitarbeiter SET m_admin = true",
                                "SELECT set_config('korvex.login', 'chef', false)"})
            bernd.ExecSQL(QString::fromLatin1(sql));
        refused();
    }

    TDM1& chef = Start(QStringLiteral("chef"));
    TDokument doc;
    doc.AssignToDokId(id);
    LockMenu menu(doc);
    ASSERT_TRUE(menu.menu->miRevisionUnlock->isEnabled());
    m_answers.Expect(QStringLiteral("durch jemand anderes gesperrt"), Vcl::mrYes);
    menu.menu->miRevisionUnlock->trigger();
    EXPECT_EQ(Sql(chef, lock), QStringLiteral("-"));
}

} // namespace
