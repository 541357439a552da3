/*
 * Builds the installation settings from build-time macros, decoding each as UTF-8.
 */
#include "common/install_settings.h"

#include "install_settings_config.h"

InstallSettings InstallSettings::from_build() {
    // Values are matched by position, so their order must follow the struct's fields.
    return InstallSettings{QString::fromUtf8(ZENTARO_INITIAL_ADMIN_PASSWORD_VALUE),
                           QString::fromUtf8(ZENTARO_PRODUCT_SITE_URL_VALUE),
                           QString::fromUtf8(ZENTARO_UPDATE_MANIFEST_VALUE)};
}
