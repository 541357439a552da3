#pragma once
#include <QString>
#include <set>
#include <vector>

#include "store/row.h"

class DB;

struct PermissionInfo {
    QString key;
    QString label;
};

// The 19 keys in catalogue order, with the labels of the employees page.
const std::vector<PermissionInfo>& permission_catalog();
// The label of a key of the catalogue, for a refusal that names the right; the key itself
// for one outside it.
QString permission_label(const QString& key);

// The keys of a role's defaults; empty for any other role, "admin" included.
std::set<QString> role_permissions(const QString& role);

// Asked afresh from the database at every call.
bool has_permission(DB& db, const UserRecord& user, const QString& permission);
