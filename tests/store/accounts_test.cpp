#include <gtest/gtest.h>

#include "store/passwords.h"
#include "store/permissions.h"
#include "support/test_db.h"

TEST(Passwords, SamePasswordTwiceGivesDifferentSaltsAndBothVerify) {
    const auto [salt1, hash1] = hash_password("p@ss Ё");
    const auto [salt2, hash2] = hash_password("p@ss Ё");
    EXPECT_NE(salt1, salt2);
    EXPECT_NE(hash1, hash2);
    EXPECT_EQ(salt1.size(), 32);
    EXPECT_EQ(hash1.size(), 64);
    EXPECT_EQ(salt1, salt1.toLower());
    EXPECT_TRUE(verify_password("p@ss Ё", salt1, hash1));
    EXPECT_TRUE(verify_password("p@ss Ё", salt2, hash2));
    EXPECT_FALSE(verify_password("p@ss ё", salt1, hash1));
    EXPECT_FALSE(verify_password("p@ss Ё ", salt1, hash1)) << "used exactly as typed";
    EXPECT_FALSE(verify_password(" p@ss Ё", salt1, hash1));
}

TEST(Passwords, KnownDigestOfRfcParameters) {
    // PBKDF2-HMAC-SHA256("password", "salt", 200000 iterations), computed with another implementation.
    const auto [salt, digest] = hash_password("password", QStringLiteral("73616c74"));
    EXPECT_EQ(salt, "73616c74");
    EXPECT_EQ(digest, "ca64cfe28ca5559c62fba4afcb19f26889a67d5b135e571bffb087647e01becd");
    EXPECT_TRUE(verify_password("password", "73616C74", digest)) << "upper-case salt digits";
    EXPECT_TRUE(verify_password("password", "73 61 6c 74", digest)) << "blanks between pairs";
    EXPECT_FALSE(verify_password("password", "73616c74", digest.toUpper())) << "stored digest compared as text";
    EXPECT_FALSE(verify_password("password", "73616c74", digest.left(63)));
}

TEST(Passwords, SaltThatIsNotHexIsAnError) {
    for (const char* bad : {"0", "zz", "0 0", "0g"}) EXPECT_THROW(decode_salt(bad), PasswordError) << bad;
    EXPECT_EQ(decode_salt("").size(), 0);
    EXPECT_EQ(decode_salt("00FF"), QByteArray("\x00\xff", 2));
    const auto [salt, digest] = hash_password("x", QString());
    EXPECT_TRUE(verify_password("x", "", digest)) << "an empty salt still runs PBKDF2";
}

TEST(Permissions, CatalogueAndRoleDefaults) {
    const auto& cat = permission_catalog();
    ASSERT_EQ(cat.size(), 19u);
    EXPECT_EQ(cat.front().key, "repairs.view");
    EXPECT_EQ(cat.front().label, "Просмотр ремонтов");
    EXPECT_EQ(cat[14].key, "inventory.buy_price");
    EXPECT_EQ(cat.back().label, "Изменение сотрудников и прав");
    EXPECT_EQ(role_permissions("manager").size(), 16u);
    EXPECT_EQ(role_permissions("master"),
              std::set<QString>({"repairs.view", "repairs.edit", "repairs.status", "repair.services", "repair.parts",
                                 "services.view", "inventory.view"}));
    EXPECT_TRUE(role_permissions("admin").empty());
    EXPECT_TRUE(role_permissions("Manager").empty());
}

TEST(Permissions, Rule) {
    TestDb t;
    DB& db = t.db();
    auto admin = admin_user(db);
    set_custom_permissions(db, admin.integer(u"id"), {});
    db.exec("INSERT INTO user_permissions(user_id, permission, allowed) VALUES(?, 'cash.view', 0)",
            {admin.integer(u"id")});
    for (const auto& p : permission_catalog()) EXPECT_TRUE(db.has_permission(admin, p.key.toStdString()));

    const auto master = make_user(db, "master", "m");
    EXPECT_TRUE(db.has_permission(master, "inventory.view"));
    EXPECT_FALSE(db.has_permission(master, "customers.view"));
    set_custom_permissions(db, master.integer(u"id"), {"customers.view"});
    for (const auto& p : permission_catalog())
        EXPECT_EQ(db.has_permission(master, p.key.toStdString()), p.key == "customers.view") << p.key.toStdString();
    // asked afresh: a change shows at once
    db.exec("UPDATE user_permission_settings SET mode = 'role' WHERE user_id = ?", {master.integer(u"id")});
    EXPECT_TRUE(db.has_permission(master, "inventory.view"));

    const auto manager = make_user(db, "manager", "mg");
    set_custom_permissions(db, manager.integer(u"id"), {});
    EXPECT_FALSE(db.has_permission(manager, "repairs.view"));

    const auto fake_admin = make_user(db, "Admin", "fa");
    EXPECT_FALSE(db.has_permission(fake_admin, "repairs.view"));
    EXPECT_FALSE(db.has_permission(master, "no.such.key"));
    const auto stranger = make_user(db, "cleaner", "c");
    EXPECT_FALSE(db.has_permission(stranger, "repairs.view"));
}
