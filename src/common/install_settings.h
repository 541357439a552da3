#pragma once
#include <QString>

// Settings chosen when the program is built or installed; logic receives them as values.
struct InstallSettings {
    QString initial_admin_password;
    QString product_site_url;
    QString update_manifest;

    static InstallSettings from_build();
};
