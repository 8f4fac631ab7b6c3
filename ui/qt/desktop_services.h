// What the Qt program takes from the desktop besides its boxes: the browser,
// the program's folder and the serial port names; each with a test hook.
#pragma once

#include <QString>
#include <functional>
#include <string>
#include <vector>

// Opens a web address with the desktop's browser; tests replace it.
using UrlOpener = std::function<void(const QString& address)>;
void setUrlOpener(UrlOpener opener);
void openWebPage(const QString& address);

// The folder of the running program, ending with '/'. Tests point it at a
// folder of their own.
QString programFolder();
void setProgramFolderForTests(const QString& folder);

// The serial port names before sorting; tests replace the source.
using PortSource = std::function<std::vector<std::string>()>;
void setPortSource(PortSource source);
std::vector<std::string> systemPortNames();
