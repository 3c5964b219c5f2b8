// Linked into every test program on Windows: the options the window keeps go to an INI file in
// a folder of this process's own, not to HKEY_CURRENT_USER, which every test program (and every
// test function) would otherwise share.
#include <QSettings>
#include <QTemporaryDir>

namespace {

struct OwnSettings {
    QTemporaryDir dir;
    OwnSettings()
    {
        QSettings::setDefaultFormat(QSettings::IniFormat);
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, dir.path());
    }
};

const OwnSettings ownSettings;

} // namespace
