/*
 * Checks which pairs of login and password check_login accepts: it returns the user's row on
 * success and an empty result for a wrong, blocked or unknown one.
 */
#include <gtest/gtest.h>

#include "store/sign_in.h"
#include "support/test_db.h"

TEST(Login, CheckCases) {
    TestDb t;
    DB& db = t.db();
    const auto blocked = make_user(db, "manager", "blocked");
    db.exec("UPDATE users SET active = 0 WHERE id = ?", {blocked.integer(u"id")});
    const auto anna = make_user(db, "manager", "anna");

    EXPECT_TRUE(check_login(db, "  anna  ", TEST_PASSWORD)) << "blanks around the login are dropped";
    EXPECT_FALSE(check_login(db, "Anna", TEST_PASSWORD)) << "letter case counts";
    EXPECT_FALSE(check_login(db, "anna", TEST_PASSWORD + " ")) << "the password is used as typed";
    EXPECT_FALSE(check_login(db, "blocked", TEST_PASSWORD));
    EXPECT_FALSE(check_login(db, "nobody", TEST_PASSWORD));
    EXPECT_EQ(check_login(db, "anna", TEST_PASSWORD)->text(u"full_name"), "anna");

    // The same login and password were accepted just above, so the refusal can only come from the
    // changed salt.
    db.exec("UPDATE users SET password_salt = 'zz' WHERE id = ?", {anna.integer(u"id")});
    EXPECT_FALSE(check_login(db, "anna", TEST_PASSWORD)) << "a damaged salt refuses, it does not crash";
}
