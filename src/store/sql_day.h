#pragma once
// The calendar day of a stored date text in SQL, as date() reads it, with the text "now" (in any
// case) read as no date. date('now') is the moment of the query, so an order received or
// completed "now" would move to today on every day; SQLite also refuses it inside an index. The
// schema indexes exactly this expression over the intake and completion dates, and a query that
// writes it the same way finds its days through those indexes.
#define SQL_DAY_OF(col) "date(CASE WHEN " col " LIKE 'now' THEN NULL ELSE " col " END)"
