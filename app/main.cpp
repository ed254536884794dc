// SPDX-FileCopyrightText: The Kelvara developers
// SPDX-License-Identifier: BSD-3-Clause

#include "main_window.h"
#include "windows_support.h"

#include <QApplication>
#ifdef Q_OS_WASM
#include <QFont>
#include <QFontDatabase>
#endif

#include <iostream>

int main(int argc, char *argv[])
{
    attachParentConsole();
    std::cout << std::endl;

    QApplication app(argc, argv);
#ifdef Q_OS_WASM
    // A browser gives a program none of its fonts. The program brings the
    // serif face that Debian gives the form, and "serif" is made to name it.
    QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/DejaVuSerif.ttf"));
    QFont::insertSubstitution(QStringLiteral("serif"), QStringLiteral("DejaVu Serif"));
#endif
    // Lets a Wayland compositor match the window with the menu entry and its icon.
    QGuiApplication::setDesktopFileName(KELVARA_APP_ID);
    MainWindow window;
    window.show();
    return app.exec();
}
