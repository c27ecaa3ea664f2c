-- Demo data: the users (the main menu is the program's own).
SET client_encoding = 'UTF8';
INSERT INTO mitarbeiter (mitnr, m_login, m_name, m_vorname, m_admin, m_sprache) VALUES
    (1, 'admin', 'Administrator', '', true, 0),
    (2, 'mueller', 'Müller', 'Erika', false, 0),
    (3, 'postgres', 'Datenbank', 'Verwalter', true, 0);

