// Browser, program folder and port names, or the tests' stand-ins.
#include "ui/qt/desktop_services.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QUrl>

#include "platform/port_list.h"

namespace {

UrlOpener g_urlOpener;
PortSource g_portSource;
QString g_programFolder;

}  // namespace

void setUrlOpener(UrlOpener opener) { g_urlOpener = std::move(opener); }

void openWebPage(const QString& address) {
    if (g_urlOpener) {
        g_urlOpener(address);
        return;
    }
    // A missing browser is not reported: the splash stays as it is.
    QDesktopServices::openUrl(QUrl(address));
}

QString programFolder() {
    if (!g_programFolder.isEmpty()) return g_programFolder;
    QString folder = QCoreApplication::applicationDirPath();
    if (!folder.endsWith('/')) folder += '/';
    return folder;
}

void setProgramFolderForTests(const QString& folder) {
    g_programFolder = folder;
    if (!g_programFolder.isEmpty() && !g_programFolder.endsWith('/')) g_programFolder += '/';
}

void setPortSource(PortSource source) { g_portSource = std::move(source); }

std::vector<std::string> systemPortNames() {
    return g_portSource ? g_portSource() : platform::serial_port_names();
}
