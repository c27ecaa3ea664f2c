-- A special function of the address module offered only for an address with an e-mail address
-- (the condition reads the shown record's field).
SET client_encoding = 'UTF8';
INSERT INTO sondfunc (sf_sqltable, sf_nr, sf_txtnr, sf_imageindex, sf_cond, sf_emptyallowed, sf_sql)
VALUES
    ('adressen', 3, 40103, NULL, 'coalesce(:email, '''') <> ''''', false, NULL);

-- The information button (F4) of the address module looks addresses up by name.
INSERT INTO f2poss (modulname, feldname, f2_query)
VALUES ('TFormAdress', 'DBN1', 'SELECT name, ort, plz FROM adressen ORDER BY name');
