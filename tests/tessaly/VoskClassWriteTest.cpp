// Writing through the data class where the server has a say: triggers that change or drop the row,
// constraints checked at commit, column types without plain equality, odd identifiers, composite
// keys. Whatever the server refuses must leave nothing behind and the user's values in the class.
#include "Fixture.h"
#include <FaultProxy.h>
#include <ScratchCluster.h>
#include <TServSQL2.h>
#include <TWriteFate.h>

#include <VoskExceptions.h>
#include <FaultPoint.h>

#include <QCoreApplication>

using testsupport::TestDatabase;

class VoskClassWriteTest : public KundenTest {};

TEST_F(VoskClassWriteTest, ServerSideChangesComeBackAndDoNotBlockTheNextPost) {
    TestDatabase::Exec(QStringLiteral(
        "ALTER TABLE kunden ADD COLUMN geaendert int NOT NULL DEFAULT 0, "
        "ADD COLUMN kennung text GENERATED ALWAYS AS (upper(name)) STORED; "
        "CREATE FUNCTION kunden_stempel() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
        "NEW.name := trim(NEW.name); NEW.geaendert := OLD.geaendert + 1; RETURN NEW; END $$; "
        "CREATE TRIGGER kunden_stempel BEFORE UPDATE ON kunden FOR EACH ROW "
        "EXECUTE FUNCTION kunden_stempel()"));
    TVoskClass c;
    open(c);
    EXPECT_FALSE(c.FindField(QStringLiteral("kennung")).Writable());

    c.FieldByName(QStringLiteral("name")).SetAsString(QStringLiteral("  Maier  "));
    c.Post();
    EXPECT_EQ(c.FieldByName(QStringLiteral("name")).AsString(), QStringLiteral("Maier"));
    EXPECT_EQ(c.FieldByName(QStringLiteral("geaendert")).AsInteger(), 1);
    EXPECT_EQ(c.FieldByName(QStringLiteral("kennung")).AsString(), QStringLiteral("MAIER"));

    // The class now holds the row as the server wrote it, so the next post is not taken for
    // someone else's change, also where the server normalized the text (13.5 -> 13.50).
    c.FieldByName(QStringLiteral("betrag")).SetAsString(QStringLiteral("13.5"));
    c.Post();
    c.FieldByName(QStringLiteral("plz")).SetAsString(QStringLiteral("20095"));
    c.Post();
    EXPECT_EQ(scalar(QStringLiteral("SELECT concat_ws('/', name, betrag, plz, geaendert) "
                                    "FROM kunden WHERE dbrid = 1")),
              QStringLiteral("Maier/13.50/20095/3"));
}

TEST_F(VoskClassWriteTest, InsertDroppedByATriggerIsReportedAndKeepsTheNewRecord) {
    TestDatabase::Exec(QStringLiteral(
        "CREATE FUNCTION kunden_filter() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
        "IF NEW.name LIKE 'Test%' THEN RETURN NULL; END IF; RETURN NEW; END $$; "
        "CREATE TRIGGER kunden_filter BEFORE INSERT ON kunden FOR EACH ROW "
        "EXECUTE FUNCTION kunden_filter()"));
    TVoskClass c;
    open(c);
    int afterPost = 0;
    c.AfterPost = [&](TVoskClass*) { ++afterPost; };
    c.Append();
    c.FieldByName(QStringLiteral("name")).SetAsString(QStringLiteral("Testkunde"));
    const QString msg = messageOf([&] { c.Post(); });
    EXPECT_TRUE(msg.contains(QStringLiteral("nicht gespeichert"))) << msg.toStdString();
    EXPECT_EQ(afterPost, 0);
    EXPECT_EQ(c.State(), dsInsert);
    EXPECT_EQ(c.FieldByName(QStringLiteral("name")).AsString(), QStringLiteral("Testkunde"));
    EXPECT_FALSE(m_db.InTransaction());
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM kunden")), QStringLiteral("3"));

    // Corrected by the user, the same new record goes in.
    c.FieldByName(QStringLiteral("name")).SetAsString(QStringLiteral("Echter Kunde"));
    c.Post();
    EXPECT_EQ(c.State(), dsBrowse);
    EXPECT_EQ(afterPost, 1);
    EXPECT_EQ(c.RecordCount(), 4);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM kunden")), QStringLiteral("4"));
}

TEST_F(VoskClassWriteTest, ConstraintCheckedAtCommitLeavesNothingWritten) {
    TestDatabase::Exec(QStringLiteral(
        "CREATE TABLE regionen (plz varchar(5) PRIMARY KEY); "
        "INSERT INTO regionen SELECT plz FROM kunden WHERE plz IS NOT NULL; "
        "ALTER TABLE kunden ADD CONSTRAINT kunden_region FOREIGN KEY (plz) REFERENCES regionen "
        "DEFERRABLE INITIALLY DEFERRED; "
        "CREATE TABLE protokoll (text text); "
        "CREATE FUNCTION kunden_protokoll() RETURNS trigger LANGUAGE plpgsql AS $$ BEGIN "
        "INSERT INTO protokoll VALUES (NEW.name); RETURN NEW; END $$; "
        "CREATE TRIGGER kunden_protokoll AFTER INSERT OR UPDATE ON kunden FOR EACH ROW "
        "EXECUTE FUNCTION kunden_protokoll()"));
    TVoskClass c;
    open(c);
    c.FieldByName(QStringLiteral("name")).SetAsString(QStringLiteral("Umgezogen"));
    c.FieldByName(QStringLiteral("plz")).SetAsString(QStringLiteral("99999"));
    try {
        c.Post();
        FAIL() << "post went through";
    } catch (const EVoskDatabaseError& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("Zu „plz“ gibt es keinen Datensatz „99999“ in "
                                              "„regionen“."))
            << e.what();
        EXPECT_EQ(e.SqlState(), QStringLiteral("23503")) << e.what();
    }
    EXPECT_EQ(c.State(), dsEdit);
    EXPECT_EQ(c.FieldByName(QStringLiteral("plz")).AsString(), QStringLiteral("99999"));
    EXPECT_FALSE(m_db.InTransaction());
    EXPECT_EQ(scalar(QStringLiteral("SELECT name || '/' || plz FROM kunden WHERE dbrid = 1")),
              QStringLiteral("Müller/10115"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM protokoll")), QStringLiteral("0"));

    // The same for a new record, and then a good post still works on the connection.
    c.Cancel();
    c.Append();
    c.FieldByName(QStringLiteral("name")).SetAsString(QStringLiteral("Neu"));
    c.FieldByName(QStringLiteral("plz")).SetAsString(QStringLiteral("00000"));
    EXPECT_THROW(c.Post(), EVoskDatabaseError);
    EXPECT_EQ(c.State(), dsInsert);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM kunden")), QStringLiteral("3"));
    c.FieldByName(QStringLiteral("plz")).SetAsString(QStringLiteral("80331"));
    c.Post();
    EXPECT_EQ(scalar(QStringLiteral("SELECT string_agg(text, ',') FROM protokoll")),
              QStringLiteral("Neu"));
}

TEST_F(VoskClassWriteTest, TypesWithoutPlainEqualityStillFindTheirRow) {
    TestDatabase::Exec(QStringLiteral(
        "CREATE TABLE werte (dbrid serial PRIMARY KEY, j json, jb jsonb, f float8, "
        "ts timestamptz, n numeric(12,4), b bytea, arr text[], ch char(6), u uuid, iv interval, "
        "pt point, x xml, note text); "
        "INSERT INTO werte (j, jb, f, ts, n, b, arr, ch, u, iv, pt, x) VALUES "
        "('{\"b\": 1,  \"a\": [1, 2]}', '{\"b\": 1, \"a\": null}', 0.1, "
        "'2024-03-31 02:30:00+02', 1.5, '\\x00ff10', '{\"a,b\", NULL, \"\"}', 'ab', "
        "'a0eebc99-9c0b-4ef8-bb6d-6bb9bd380a11', '1 day 02:00', '(1.5,2)', '<a x=\"1\"/>')"));
    TVoskClass c;
    c.SetDatabase(&m_db);
    c.SetSqlTable(QStringLiteral("werte"));
    c.Open();
    ASSERT_EQ(c.RecordCount(), 1);
    c.FieldByName(QStringLiteral("note")).SetAsString(QStringLiteral("erste Änderung"));
    c.Post(); // no false refusal for any of the types
    c.FieldByName(QStringLiteral("note")).SetAsString(QStringLiteral("zweite Änderung"));
    c.Post();
    EXPECT_EQ(scalar(QStringLiteral("SELECT note FROM werte")), QStringLiteral("zweite Änderung"));

    // A change by someone else that only the text form shows still counts.
    TestDatabase::Exec(QStringLiteral("UPDATE werte SET j = '{\"b\": 1, \"a\": [1, 2]}'"));
    c.FieldByName(QStringLiteral("note")).SetAsString(QStringLiteral("dritte"));
    EXPECT_EQ(messageOf([&] { c.Post(); }), kChanged);
    EXPECT_EQ(scalar(QStringLiteral("SELECT note FROM werte")), QStringLiteral("zweite Änderung"));

    // Once re-read, the row can be written again.
    c.Cancel();
    c.RefreshRecord();
    c.FieldByName(QStringLiteral("note")).SetAsString(QStringLiteral("dritte"));
    c.Post();
    EXPECT_EQ(scalar(QStringLiteral("SELECT note FROM werte")), QStringLiteral("dritte"));
}

TEST_F(VoskClassWriteTest, ConcurrencyLooksAtTheRowNotAtWhoTouchedIt) {
    TVoskClass c;
    open(c);
    // Changed and changed back by another user: the row is as read, the post goes through.
    TestDatabase::Exec(QStringLiteral("UPDATE kunden SET plz = '00000' WHERE dbrid = 1; "
                                      "UPDATE kunden SET plz = '10115' WHERE dbrid = 1"));
    c.FieldByName(QStringLiteral("name")).SetAsString(QStringLiteral("Müller-Lüdenscheidt"));
    c.Post();

    // A column this class does not change, changed by someone else, still refuses the post.
    TestDatabase::Exec(QStringLiteral("UPDATE kunden SET insert_by = 'andere' WHERE dbrid = 1"));
    c.FieldByName(QStringLiteral("note")).SetAsInteger(1);
    EXPECT_EQ(messageOf([&] { c.Post(); }), kChanged);
    EXPECT_EQ(c.State(), dsEdit);
    EXPECT_EQ(c.FieldByName(QStringLiteral("note")).AsInteger(), 1);

    // The row deleted meanwhile: refused, and nothing is inserted in its place.
    c.Cancel();
    c.Next();
    TestDatabase::Exec(QStringLiteral("DELETE FROM kunden WHERE dbrid = 2"));
    c.FieldByName(QStringLiteral("name")).SetAsString(QStringLiteral("Geist"));
    EXPECT_EQ(messageOf([&] { c.Post(); }), kChanged);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM kunden WHERE name = 'Geist'")),
              QStringLiteral("0"));
    c.Cancel();
    EXPECT_EQ(messageOf([&] { c.Delete(); }), kChanged);
    EXPECT_EQ(c.RecordCount(), 3); // the class keeps the row until refreshed
    EXPECT_FALSE(m_db.InTransaction());
}

TEST_F(VoskClassWriteTest, IdentifiersThatNeedQuoting) {
    TestDatabase::Exec(QStringLiteral(
        "CREATE SCHEMA lager; "
        "CREATE TABLE lager.\"Auftrag Position\" (\"Pos Nr\" int PRIMARY KEY, "
        "\"Menge \"\"Stück\"\"\" numeric, \"Preis €\" numeric, \"select\" text); "
        "INSERT INTO lager.\"Auftrag Position\" VALUES (1, 2, 9.99, 'x'), (2, 1, 5, 'y')"));
    TVoskClass c;
    c.SetDatabase(&m_db);
    c.SetSqlTable(QStringLiteral("lager.Auftrag Position"));
    c.SetKeyFieldName(QStringLiteral("Pos Nr"));
    c.Open();
    ASSERT_EQ(c.RecordCount(), 2);
    EXPECT_EQ(c.FieldNames(), QStringList({"Pos Nr", "Menge \"Stück\"", "Preis €", "select"}));
    for (const QString& f : c.FieldNames())
        EXPECT_TRUE(c.FindField(f).Writable()) << f.toStdString();

    c.FieldByName(QStringLiteral("Menge \"Stück\"")).SetAsInteger(7);
    c.FieldByName(QStringLiteral("select")).SetAsString(QStringLiteral("'; DROP TABLE kunden; --"));
    c.Post();
    c.Append();
    c.FieldByName(QStringLiteral("pos nr")).SetAsInteger(3);
    c.FieldByName(QStringLiteral("Preis €")).SetAsFloat(1.25);
    c.Post();
    ASSERT_TRUE(c.Locate(QStringLiteral("Pos Nr"), 2));
    c.Delete();
    EXPECT_EQ(scalar(QStringLiteral(
                  "SELECT string_agg(concat_ws('|', \"Pos Nr\", \"Menge \"\"Stück\"\"\", "
                  "\"Preis €\", \"select\"), ';' ORDER BY 1) FROM lager.\"Auftrag Position\"")),
              QStringLiteral("1|7|9.99|'; DROP TABLE kunden; --;3|1.25"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM kunden")), QStringLiteral("3"));
}

TEST_F(VoskClassWriteTest, CompositeKeysWriteAndFindOnlyTheirRow) {
    TestDatabase::Exec(QStringLiteral(
        "CREATE TABLE positionen (auftrag int, pos int, text text, PRIMARY KEY (auftrag, pos)); "
        "INSERT INTO positionen VALUES (1, 1, 'a'), (1, 2, 'b'), (2, 1, 'c'), (2, 2, 'd')"));
    TVoskClass c;
    c.SetDatabase(&m_db);
    c.SetSqlTable(QStringLiteral("positionen"));
    c.SetKeyFieldName(QStringLiteral(" auftrag ; pos "));
    c.Open();
    EXPECT_TRUE(c.HasKeyField());
    ASSERT_TRUE(c.Locate(QStringLiteral("auftrag;pos"), {2, 1}));
    EXPECT_EQ(c.KeyText(), QStringLiteral("2;1"));
    c.FieldByName(QStringLiteral("text")).SetAsString(QStringLiteral("C"));
    c.Post();
    EXPECT_EQ(scalar(QStringLiteral("SELECT string_agg(text, '' ORDER BY auftrag, pos) "
                                    "FROM positionen")),
              QStringLiteral("abCd"));

    // Refresh keeps the cursor on the same composite key although rows before it went.
    TestDatabase::Exec(QStringLiteral("DELETE FROM positionen WHERE auftrag = 1"));
    c.Refresh();
    EXPECT_EQ(c.KeyText(), QStringLiteral("2;1"));
    c.Next();
    c.Delete();
    EXPECT_EQ(scalar(QStringLiteral("SELECT string_agg(text, '') FROM positionen")),
              QStringLiteral("C"));

    // A key field the result does not have: writing is refused with the key named.
    c.SetKeyFieldName(QStringLiteral("auftrag;zeile"));
    EXPECT_FALSE(c.HasKeyField());
    c.FieldByName(QStringLiteral("text")).SetAsString(QStringLiteral("nie"));
    const QString msg = messageOf([&] { c.Post(); });
    EXPECT_TRUE(msg.contains(QStringLiteral("auftrag;zeile"))) << msg.toStdString();
    EXPECT_EQ(scalar(QStringLiteral("SELECT text FROM positionen")), QStringLiteral("C"));
}

TEST_F(VoskClassWriteTest, LocateWhileANewRecordIsOpenLandsOnTheRowAsked) {
    TVoskClass c;
    open(c);
    c.Next();   // Schmidt
    c.Insert(); // a new, untouched record before Schmidt
    ASSERT_EQ(c.RecordCount(), 4);
    ASSERT_TRUE(c.Locate(QStringLiteral("name"), QStringLiteral("Schmidt")));
    EXPECT_EQ(c.State(), dsBrowse);
    EXPECT_EQ(c.RecordCount(), 3);
    EXPECT_EQ(c.FieldByName(QStringLiteral("name")).AsString(), QStringLiteral("Schmidt"));

    // A search for empty fields never finds the blank new record itself.
    c.First();
    c.Insert();
    EXPECT_FALSE(c.Locate(QStringLiteral("name"), QVariant()));
    EXPECT_EQ(c.RecordCount(), 3);

    // A modified new record is written before the search and can be found.
    c.Append();
    c.FieldByName(QStringLiteral("name")).SetAsString(QStringLiteral("Zuletzt"));
    ASSERT_TRUE(c.Locate(QStringLiteral("name"), QStringLiteral("zuletzt"), true));
    EXPECT_EQ(c.RecNo(), 4);
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM kunden WHERE name = 'Zuletzt'")),
              QStringLiteral("1"));
}

TEST_F(VoskClassWriteTest, RefreshWithARefusedPendingPostKeepsTheEdit) {
    TVoskClass c;
    open(c);
    int refreshes = 0;
    c.BeforeRefresh = [&](TVoskClass*) { ++refreshes; };
    TestDatabase::Exec(QStringLiteral("INSERT INTO kunden (name) VALUES ('Neu von außen')"));
    c.FieldByName(QStringLiteral("note")).SetAsInteger(8);
    EXPECT_THROW(c.Refresh(), EVoskDatabaseError);
    EXPECT_EQ(refreshes, 0);
    EXPECT_EQ(c.State(), dsEdit);
    EXPECT_EQ(c.RecordCount(), 3);
    EXPECT_EQ(c.FieldByName(QStringLiteral("note")).AsInteger(), 8);

    c.FieldByName(QStringLiteral("note")).SetAsInteger(6);
    c.Refresh();
    EXPECT_EQ(refreshes, 1);
    EXPECT_EQ(c.RecordCount(), 4);
    EXPECT_EQ(c.FieldByName(QStringLiteral("dbrid")).AsInteger(), 1);
    EXPECT_EQ(c.FieldByName(QStringLiteral("note")).AsInteger(), 6);
}

TEST_F(VoskClassWriteTest, EmptyResultAndLastRowDeleted) {
    TestDatabase::Exec(QStringLiteral("DELETE FROM kunden WHERE dbrid > 1"));
    TVoskClass c;
    open(c);
    c.Delete();
    EXPECT_TRUE(c.IsEmpty());
    EXPECT_FALSE(c.HasRecord());
    EXPECT_TRUE(c.Eof());
    EXPECT_TRUE(c.Bof());
    EXPECT_EQ(c.RecNo(), 0);
    EXPECT_EQ(c.CurrentRow(), -1);
    EXPECT_TRUE(c.FieldByName(QStringLiteral("name")).IsNull());
    EXPECT_EQ(c.KeyText(), QString());
    EXPECT_THROW(c.Delete(), EVoskException);
    c.Next();
    c.Last();
    EXPECT_EQ(c.RecNo(), 0);

    // Editing an empty class starts a new record.
    c.FieldByName(QStringLiteral("name")).SetAsString(QStringLiteral("Einziger"));
    EXPECT_EQ(c.State(), dsInsert);
    c.Post();
    EXPECT_EQ(c.RecordCount(), 1);
    EXPECT_FALSE(c.Eof());
    EXPECT_EQ(scalar(QStringLiteral("SELECT name FROM kunden")), QStringLiteral("Einziger"));
}

TEST_F(VoskClassWriteTest, QueryClassFollowsItsParametersAndWritesTheJoinedRow) {
    TestDatabase::Exec(
        QStringLiteral("CREATE TABLE orte (plz varchar(5) PRIMARY KEY, ort text); "
                       "INSERT INTO orte VALUES ('10115', 'Berlin'), ('80331', 'München')"));
    TVoskClass2 c;
    c.SetDatabase(&m_db);
    c.SetSqlTable(QStringLiteral("kunden"));
    c.SetQuerySql(QStringLiteral("SELECT k.*, o.ort FROM kunden k JOIN orte o USING (plz) "
                                 "WHERE o.ort = :ort ORDER BY k.dbrid"));
    c.SetParam(QStringLiteral("ort"), QStringLiteral("Berlin"));
    c.Open();
    ASSERT_EQ(c.RecordCount(), 1);
    c.SetParam(QStringLiteral("ort"), QStringLiteral("München"));
    c.Refresh();
    ASSERT_EQ(c.RecordCount(), 1);
    EXPECT_EQ(c.FieldByName(QStringLiteral("name")).AsString(), QStringLiteral("Weber"));

    // Posting twice in a row on a joined row: the re-read keeps the class in step with the table.
    c.FieldByName(QStringLiteral("betrag")).SetAsFloat(3.5);
    c.Post();
    EXPECT_EQ(c.FieldByName(QStringLiteral("ort")).AsString(), QStringLiteral("München"));
    c.FieldByName(QStringLiteral("note")).SetAsInteger(1);
    c.Post();
    EXPECT_EQ(scalar(QStringLiteral("SELECT betrag || '/' || note FROM kunden WHERE dbrid = 3")),
              QStringLiteral("3.50/1"));

    // A query that returns nothing with the parameter missing opens empty instead of failing.
    c.ClearParams();
    c.SetParam(QStringLiteral("ort"), QVariant());
    c.Refresh();
    EXPECT_TRUE(c.IsEmpty());
}

TEST_F(VoskClassWriteTest, NoConnectionIsAClearRefusal) {
    TVoskClass c;
    c.setObjectName(QStringLiteral("DataOhneDb"));
    c.SetSqlTable(QStringLiteral("kunden"));
    const QString msg = messageOf([&] { c.Open(); });
    EXPECT_TRUE(msg.contains(QStringLiteral("DataOhneDb"))) << msg.toStdString();
    EXPECT_FALSE(c.Active());

    TVoskClass noTable;
    noTable.SetDatabase(&m_db);
    EXPECT_THROW(noTable.Open(), EVoskException);
    EXPECT_FALSE(noTable.Active());
}

TEST_F(VoskClassWriteTest, APostWhoseLockedStepLostTheConnectionLeavesItUsable) {
    testsupport::FaultProxy proxy;
    m_db.Connect(proxy.ConnInfo());
    TServSQL2 c;
    open(c);
    c.BeforePostLocked = [this](TServSQL2*) {
        m_db.Exec(QStringLiteral("SELECT 1 FROM kunden WHERE dbrid = 1 FOR UPDATE"));
    };
    c.FieldByName(QStringLiteral("name")).SetAsString(QStringLiteral("Maier"));
    proxy.SetRefuseUntilCleared(true);
    proxy.CutAfter(2); // BEGIN, the locked step
    try {
        c.Post(false);
        ADD_FAILURE() << "no loss";
    } catch (const EVoskConnectionLost& e) {
        EXPECT_EQ(e.Fate(), EVoskConnectionLost::TFate::NotStored);
    }
    proxy.SetRefuseUntilCleared(false);
    // Once the server is back, the next statements run, without waiting for anything else.
    EXPECT_EQ(m_db.Exec(QStringLiteral("UPDATE kunden SET plz = '20095' WHERE dbrid = 2")), 1);
    EXPECT_EQ(scalar(QStringLiteral("SELECT 42")), QStringLiteral("42"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT name FROM kunden WHERE dbrid = 1")),
              QStringLiteral("Müller"));
    m_db.Disconnect();
}

// A locked save whose commit fails after the class showed the record saved: the edit comes back
// with what the user typed, nothing is stored, and it can be saved again.
TEST_F(VoskClassWriteTest, ALockedSaveWhoseCommitFailsLeavesTheEditAsTyped) {
    TServSQL2 c;
    open(c);
    c.BeforePostLocked = [](TServSQL2*) {};
    ASSERT_TRUE(c.SearchDbrid(1));
    c.FieldByName(QStringLiteral("name")).SetAsString(QStringLiteral("Maier"));
    Rtl::FaultHook.Set([](const char* p) {
        if (qstrcmp(p, "TServSQL2.Post.commit") == 0)
            throw EVoskException(QStringLiteral("Speichern abgelehnt"));
    });
    EXPECT_THROW(c.Post(false), EVoskException);
    Rtl::FaultHook.Reset();
    EXPECT_EQ(scalar(QStringLiteral("SELECT name FROM kunden WHERE dbrid = 1")),
              QStringLiteral("Müller"));
    EXPECT_EQ(c.State(), dsEdit);
    EXPECT_EQ(c.FieldByName(QStringLiteral("name")).AsString(), QStringLiteral("Maier"));
    c.Post(false);
    EXPECT_EQ(c.State(), dsBrowse);
    EXPECT_EQ(scalar(QStringLiteral("SELECT name FROM kunden WHERE dbrid = 1")),
              QStringLiteral("Maier"));
}

TEST_F(VoskClassWriteTest, AJoinedNewRecordWhoseReadAfterTheCommitIsLostIsStoredOnceAndToldSo) {
    TestDatabase::Exec(QStringLiteral("CREATE TABLE orte (plz varchar(5) PRIMARY KEY, ort text); "
                                      "INSERT INTO orte VALUES ('10115', 'Berlin')"));
    testsupport::FaultProxy proxy;
    m_db.Connect(proxy.ConnInfo());
    TVoskClass2 c;
    c.SetDatabase(&m_db);
    c.SetSqlTable(QStringLiteral("kunden"));
    c.SetQuerySql(QStringLiteral(
        "SELECT k.*, o.ort FROM kunden k LEFT JOIN orte o USING (plz) ORDER BY k.dbrid"));
    c.Open();
    c.Append();
    c.FieldByName(QStringLiteral("name")).SetAsString(QStringLiteral("Neu"));
    c.FieldByName(QStringLiteral("plz")).SetAsString(QStringLiteral("10115"));
    proxy.SetRefuseUntilCleared(true);
    proxy.CutAfter(5); // BEGIN, INSERT, the transaction's number, COMMIT, the joined row
    const QString msg = messageOf([&] { c.Post(); });
    EXPECT_TRUE(proxy.HasCut());
    proxy.CutAfter(0);
    proxy.SetRefuseUntilCleared(false);
    EXPECT_TRUE(msg.startsWith(QStringLiteral("Die Änderung wurde gespeichert")))
        << qPrintable(msg);
    EXPECT_EQ(c.State(), dsBrowse);
    // Saved again: nothing is stored a second time.
    c.Post();
    EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM kunden WHERE name = 'Neu'")),
              QStringLiteral("1"));
    m_db.Disconnect();
}

TEST_F(VoskClassWriteTest, ANewRecordWhoseSaveHasAnUnknownFateIsNeverStoredTwice) {
    testsupport::FaultProxy proxy;
    QStringList told;
    Tessaly::ShowFateProc.Set([&told](const QString& text) { told << text; });
    const auto count = [] {
        return scalar(QStringLiteral("SELECT count(*) FROM kunden WHERE name = 'Neu'")).toInt();
    };
    int unknown = 0;
    for (int n = 1; n < 12; ++n) {
        SCOPED_TRACE(n);
        TestDatabase::Exec(QStringLiteral("DELETE FROM kunden WHERE name = 'Neu'"));
        told.clear();
        m_db.Connect(proxy.ConnInfo());
        TVoskClass c;
        open(c);
        c.Append();
        c.FieldByName(QStringLiteral("name")).SetAsString(QStringLiteral("Neu"));
        proxy.SetRefuseUntilCleared(true);
        proxy.CutAfter(n);
        bool unknownFate = false;
        try {
            c.Post();
        } catch (const EVoskConnectionLost& e) {
            unknownFate = e.Fate() == EVoskConnectionLost::TFate::Unknown;
        }
        const bool cut = proxy.HasCut();
        proxy.CutAfter(0);
        if (unknownFate) {
            ++unknown;
            // Saved again while the server stays away: refused with the fate named.
            const QString again = messageOf([&] { c.Post(); });
            EXPECT_TRUE(again.contains(QStringLiteral("nicht bekannt"))) << qPrintable(again);
            EXPECT_EQ(c.State(), dsInsert);
        }
        const int before = count();
        proxy.SetRefuseUntilCleared(false);
        // The user saves once more: the record is there once, never twice.
        QString third;
        if (c.State() == dsInsert) {
            try {
                c.Post();
            } catch (const EVoskException& e) {
                third = e.Message();
            }
        }
        EXPECT_EQ(count(), 1) << qPrintable(third);
        EXPECT_EQ(c.State(), dsBrowse);
        if (unknownFate && before == 1) {
            EXPECT_TRUE(third.contains(QStringLiteral("wurde schon"))) << qPrintable(third);
            EXPECT_TRUE(c.Locate(QStringLiteral("name"), QStringLiteral("Neu")));
        }
        // Whatever the server learned later is not told again after the save said it.
        QCoreApplication::processEvents();
        EXPECT_TRUE(told.isEmpty()) << qPrintable(told.join(u'\n'));
        m_db.Disconnect();
        if (!cut)
            break;
    }
    EXPECT_GT(unknown, 0);
    Tessaly::ShowFateProc.Reset();
}

TEST_F(VoskClassWriteTest, AnUnknownInsertLearnedWhenTheServerIsBackIsToldAndShown) {
    testsupport::FaultProxy proxy;
    QStringList told;
    Tessaly::ShowFateProc.Set([&told](const QString& text) { told << text; });
    m_db.Connect(proxy.ConnInfo());
    TVoskClass c;
    open(c);
    c.Append();
    c.FieldByName(QStringLiteral("name")).SetAsString(QStringLiteral("Neu"));
    proxy.SetRefuseUntilCleared(true);
    proxy.CutAfter(4); // BEGIN, INSERT, the transaction's number, COMMIT
    try {
        c.Post();
        ADD_FAILURE() << "no loss";
    } catch (const EVoskConnectionLost& e) {
        EXPECT_EQ(e.Fate(), EVoskConnectionLost::TFate::Unknown);
    }
    proxy.SetRefuseUntilCleared(false);
    // The next statement finds the server back; the window shows the stored record.
    EXPECT_EQ(m_db.Exec(QStringLiteral("SELECT 1"), {}, true), 1);
    for (int i = 0; i < 20 && told.isEmpty(); ++i)
        QCoreApplication::processEvents();
    ASSERT_EQ(told.size(), 1);
    EXPECT_EQ(told[0],
              QStringLiteral("Nachtrag zum Verbindungsabbruch: Der neue Datensatz (kunden) "
                             "wurde gespeichert."));
    EXPECT_EQ(c.State(), dsBrowse);
    EXPECT_EQ(c.RecordCount(), 4);
    EXPECT_TRUE(c.Locate(QStringLiteral("name"), QStringLiteral("Neu")));
    m_db.Disconnect();
    Tessaly::ShowFateProc.Reset();
}

// A server set back to an older copy of itself cannot say what became of a new record whose
// COMMIT answer was lost: the user is told that it can no longer be found out, whether the answer
// comes while the program waits or when the record is saved again, and the record stays as typed,
// to be saved once the user has looked.
TEST_F(VoskClassWriteTest, ANewRecordWhoseFateCanNoLongerBeLearnedStaysAsTyped) {
    testsupport::ScratchCluster server;
    for (const char* sql :
         {"CREATE TABLE kunden (dbrid serial PRIMARY KEY, name text NOT NULL)",
          "CREATE PROCEDURE burn(n int) LANGUAGE plpgsql AS $$ BEGIN FOR i IN 1..n LOOP "
          "PERFORM txid_current(); COMMIT; END LOOP; END $$"})
        server.Exec(QStringLiteral("postgres"), QString::fromLatin1(sql));
    testsupport::FaultProxy proxy;
    QStringList told;
    Tessaly::ShowFateProc.Set([&told](const QString& text) { told << text; });
    const QString undeterminable =
        QStringLiteral("Ob der neue Datensatz (kunden) gespeichert wurde, kann nicht mehr "
                       "festgestellt werden \u2013 bitte prüfen Sie es");
    for (const bool savedAgain : {false, true}) {
        SCOPED_TRACE(savedAgain ? "saved again" : "told while waiting");
        server.Exec(QStringLiteral("postgres"), QStringLiteral("DELETE FROM kunden"));
        const auto setBack = testsupport::ScratchCluster::CopyOf(server);
        server.Exec(QStringLiteral("postgres"), QStringLiteral("CALL burn(50)"));
        proxy.SetServer(server.SocketPath());
        m_db.Connect(proxy.ConnInfo() + QStringLiteral(" dbname=postgres user=postgres"));
        TVoskClass c;
        open(c);
        c.Append();
        c.FieldByName(QStringLiteral("name")).SetAsString(QStringLiteral("Neu"));
        proxy.SetRefuseUntilCleared(true);
        proxy.CutAfter(4); // BEGIN, INSERT, the transaction's number, COMMIT
        EXPECT_THROW(c.Post(), EVoskConnectionLost);
        proxy.SetServer(setBack->SocketPath());
        proxy.SetRefuseUntilCleared(false);
        told.clear();
        if (savedAgain) {
            const QString msg = messageOf([&] { c.Post(); });
            EXPECT_TRUE(msg.contains(QStringLiteral("Ob der neue Datensatz (kunden) beim letzten "
                                                    "Speichern gespeichert wurde, kann nicht mehr "
                                                    "festgestellt werden")))
                << qPrintable(msg);
        } else {
            m_db.Exec(QStringLiteral("SELECT 1"), {}, true);
            for (int i = 0; i < 20 && told.isEmpty(); ++i)
                QCoreApplication::processEvents();
            ASSERT_EQ(told.size(), 1);
            EXPECT_TRUE(told[0].contains(undeterminable)) << qPrintable(told[0]);
        }
        EXPECT_EQ(c.State(), dsInsert);
        EXPECT_EQ(c.FieldByName(QStringLiteral("name")).AsString(), QStringLiteral("Neu"));
        c.Post();
        EXPECT_EQ(setBack->Exec(QStringLiteral("postgres"),
                                QStringLiteral("SELECT count(*) FROM kunden WHERE name = 'Neu'")),
                  QStringLiteral("1"));
        // Said once.
        QCoreApplication::processEvents();
        EXPECT_EQ(told.size(), savedAgain ? 0 : 1);
        m_db.Disconnect();
    }
    Tessaly::ShowFateProc.Reset();
}

// Once the COMMIT has answered, the record is stored whatever fails after it: the views' signals
// and the after-save and after-delete events. The class browses on the stored values, and the user
// hears of a stored change whose follow-up could not be done, never of a save that failed.
TEST_F(VoskClassWriteTest, WhatFailsAfterTheCommitLeavesTheChangeStoredAndToldSo) {
    testsupport::FaultProxy proxy;
    m_db.Connect(proxy.ConnInfo());
    const auto failingStep = [](TVoskClass*) {
        throw EVoskException(QStringLiteral("Die Folgeaktion ist fehlgeschlagen."));
    };
    const auto storedWording = [](const QString& msg) {
        return msg.startsWith(QStringLiteral("Die Änderung wurde gespeichert")) &&
               !msg.contains(QStringLiteral("nicht gespeichert")) &&
               !msg.contains(QStringLiteral("nichts ausgeführt"));
    };
    {
        SCOPED_TRACE("an after-save read that loses the connection");
        TVoskClass c;
        open(c);
        c.AfterPost = [&](TVoskClass*) {
            proxy.SetRefuseUntilCleared(true);
            proxy.CutAfter(1);
            m_db.Exec(QStringLiteral("SELECT count(*) FROM kunden"), {}, true);
        };
        c.FieldByName(QStringLiteral("plz")).SetAsString(QStringLiteral("20095"));
        const QString msg = messageOf([&] { c.Post(); });
        proxy.CutAfter(0);
        proxy.SetRefuseUntilCleared(false);
        EXPECT_TRUE(storedWording(msg)) << qPrintable(msg);
        EXPECT_EQ(c.State(), dsBrowse);
        EXPECT_EQ(c.FieldByName(QStringLiteral("plz")).AsString(), QStringLiteral("20095"));
        EXPECT_EQ(scalar(QStringLiteral("SELECT plz FROM kunden WHERE dbrid = 1")),
                  QStringLiteral("20095"));
    }
    {
        SCOPED_TRACE("a view that fails on the stored row, a new record");
        TVoskClass c;
        open(c);
        QList<TDataSetState> heard;
        int afterPost = 0;
        c.AfterPost = [&](TVoskClass*) { ++afterPost; };
        c.Append();
        c.FieldByName(QStringLiteral("name")).SetAsString(QStringLiteral("Neu"));
        QObject view;
        QObject::connect(&c, &TVoskClass::RowUpdated, &view,
                         [] { throw EVoskException(QStringLiteral("Die Ansicht ist kaputt.")); });
        QObject::connect(&c, &TVoskClass::StateChanged, &view, [&] { heard << c.State(); });
        const QString msg = messageOf([&] { c.Post(); });
        EXPECT_TRUE(storedWording(msg)) << qPrintable(msg);
        EXPECT_TRUE(msg.contains(QStringLiteral("Die Ansicht ist kaputt."))) << qPrintable(msg);
        // The views still learn that the record is saved, and the after-save event runs.
        EXPECT_EQ(heard.value(heard.size() - 1, dsInsert), dsBrowse);
        EXPECT_EQ(afterPost, 1);
        EXPECT_FALSE(c.IsNewRecord());
        QObject::disconnect(&c, nullptr, &view, nullptr);
        c.Post(); // nothing to save: not stored a second time
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM kunden WHERE name = 'Neu'")),
                  QStringLiteral("1"));
    }
    {
        SCOPED_TRACE("a failing after-delete event");
        TVoskClass c;
        open(c);
        c.AfterDelete = failingStep;
        ASSERT_TRUE(c.SearchDbrid(2));
        const QString msg = messageOf([&] { c.Delete(); });
        EXPECT_TRUE(storedWording(msg)) << qPrintable(msg);
        EXPECT_EQ(c.RecordCount(), 3);
        EXPECT_FALSE(c.SearchDbrid(2));
        EXPECT_EQ(scalar(QStringLiteral("SELECT count(*) FROM kunden WHERE dbrid = 2")),
                  QStringLiteral("0"));
    }
    {
        SCOPED_TRACE("a locked save's after-save event after its own commit");
        TServSQL2 c;
        open(c);
        c.BeforePostLocked = [](TServSQL2*) {};
        c.AfterPost = failingStep;
        ASSERT_TRUE(c.SearchDbrid(3));
        c.FieldByName(QStringLiteral("plz")).SetAsString(QStringLiteral("01067"));
        const QString msg = messageOf([&] { c.Post(); });
        EXPECT_TRUE(storedWording(msg)) << qPrintable(msg);
        EXPECT_EQ(c.State(), dsBrowse);
        EXPECT_EQ(scalar(QStringLiteral("SELECT plz FROM kunden WHERE dbrid = 3")),
                  QStringLiteral("01067"));
    }
    {
        SCOPED_TRACE("inside the caller's transaction the failure is the caller's");
        TVoskClass c;
        open(c);
        c.AfterPost = failingStep;
        m_db.StartTransaction();
        c.FieldByName(QStringLiteral("name")).SetAsString(QStringLiteral("Maier"));
        EXPECT_EQ(messageOf([&] { c.Post(); }),
                  QStringLiteral("Die Folgeaktion ist fehlgeschlagen."));
        m_db.Rollback();
    }
    m_db.Disconnect();
}

// A change whose COMMIT answer was lost while the server stayed away, learned later as stored:
// the record then shows as stored, unless the user has typed on since, whose typing stays.
TEST_F(VoskClassWriteTest, AnUnknownChangeLearnedAsStoredShowsTheRecordButKeepsLaterTyping) {
    testsupport::FaultProxy proxy;
    QStringList told;
    Tessaly::ShowFateProc.Set([&told](const QString& text) { told << text; });
    m_db.Connect(proxy.ConnInfo());
    TVoskClass c;
    open(c);
    const auto loseCommit = [&] {
        proxy.SetRefuseUntilCleared(true);
        proxy.CutAfter(4); // BEGIN, UPDATE, the transaction's number, COMMIT
        try {
            c.Post();
            ADD_FAILURE() << "no loss";
        } catch (const EVoskConnectionLost& e) {
            EXPECT_EQ(e.Fate(), EVoskConnectionLost::TFate::Unknown);
        }
        proxy.SetRefuseUntilCleared(false);
    };
    const auto learn = [&] {
        told.clear();
        m_db.Exec(QStringLiteral("SELECT 1"), {}, true);
        for (int i = 0; i < 20 && told.isEmpty(); ++i)
            QCoreApplication::processEvents();
        ASSERT_EQ(told.size(), 1);
        EXPECT_EQ(told[0], QStringLiteral("Nachtrag zum Verbindungsabbruch: Die Änderung "
                                          "(kunden) wurde gespeichert."));
    };

    c.FieldByName(QStringLiteral("plz")).SetAsString(QStringLiteral("20095"));
    loseCommit();
    EXPECT_EQ(c.State(), dsEdit);
    learn();
    EXPECT_EQ(c.State(), dsBrowse);
    EXPECT_EQ(c.FieldByName(QStringLiteral("plz")).AsString(), QStringLiteral("20095"));
    // Changed again, it is not refused as another user's change.
    c.FieldByName(QStringLiteral("plz")).SetAsString(QStringLiteral("20097"));
    c.Post();

    c.FieldByName(QStringLiteral("name")).SetAsString(QStringLiteral("Maier"));
    loseCommit();
    c.FieldByName(QStringLiteral("betrag")).SetAsString(QStringLiteral("99"));
    learn();
    EXPECT_EQ(c.State(), dsEdit);
    EXPECT_EQ(c.FieldByName(QStringLiteral("betrag")).AsString(), QStringLiteral("99"));
    EXPECT_EQ(scalar(QStringLiteral("SELECT concat_ws('/', name, plz, betrag) FROM kunden "
                                    "WHERE dbrid = 1")),
              QStringLiteral("Maier/20097/12.50"));
    m_db.Disconnect();
    Tessaly::ShowFateProc.Reset();
}
