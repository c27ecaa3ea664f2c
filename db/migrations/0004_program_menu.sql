-- The program's main menu and what its modules need to start (a module starts through its menu
-- row): a database without any menu gets it. A menu of one's own is left as it is.
SET client_encoding = 'UTF8';

INSERT INTO text0 (t_nr, t_feld0, t_feld3) VALUES
    (100, 'Stammdaten', 'Master data'),
    (101, 'Adressen', 'Addresses'),
    (110, 'Hilfe', 'Help'),
    (111, 'Info', 'About'),
    (112, 'Adressen der Kunden und Lieferanten', 'Addresses of customers and suppliers')
ON CONFLICT (t_nr) DO NOTHING;

DO $$
BEGIN
    IF EXISTS (SELECT 1 FROM mainmenu) THEN
        RETURN;
    END IF;
    INSERT INTO mainmenu (mm_id, mm_parent, mm_order, mm_text, mm_caption, mm_formclassname,
                          mm_library, mm_proc, mm_shorthlptxtnr) VALUES
        (1, NULL, 10, 100, 'Stammdaten', NULL, NULL, NULL, NULL),
        (2, 1, 10, 101, 'Adressen', 'TFormAdress', 'Adressen.M', 'ADRESSEN', 'xtt112'),
        (120, 1, 90, NULL, 'Standard-SQL', 'TFormStandardSql', 'StandardSql.M', 'STANDARDSQL',
         NULL),
        (2201, 1, 95, NULL, 'Abfrage', 'TFormAbfrage', 'Abfrage.M', 'ABFRAGE', NULL),
        (320, 1, 40, NULL, 'Lagerzugang', 'TFormLagerzugang', 'Lager.M', 'LAGERZUGANG', NULL),
        (510, NULL, 30, NULL, 'Planung', NULL, NULL, NULL, NULL),
        (511, 510, 10, NULL, 'Plantafel', 'TFormPlantafel', 'Plantafel.M', 'PLANTAFEL', NULL),
        (309, NULL, 80, NULL, 'Extras', NULL, NULL, NULL, NULL),
        (310, 309, 10, NULL, 'Dialoge', 'TFormDialogDemo', 'Dialoge.M', 'DIALOGE', NULL),
        (311, 309, 20, NULL, 'Dashboard', 'TDashboardModul', 'Dashboard.M', 'DASHBOARDMODUL',
         NULL),
        (3, NULL, 90, 110, 'Hilfe', NULL, NULL, NULL, NULL),
        (4, 3, 10, 111, 'Info', 'TFormInfo', 'Info.M', 'INFO', NULL),
        (300, 3, 20, NULL, 'Adresse suchen', 'TFormLookupTest', 'F2Test.M', 'LOOKUPTEST', NULL);
    -- The lookup module's list.
    INSERT INTO f2poss (modulname, feldname, f2_query)
    SELECT 'TFormLookupTest', 'EdWert', 'SELECT name, ort FROM adressen ORDER BY name'
     WHERE NOT EXISTS (SELECT 1 FROM f2poss
                        WHERE modulname = 'TFormLookupTest' AND feldname = 'EdWert');
END
$$;
