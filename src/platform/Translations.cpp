/*
 * Loads Qt's own simplified Chinese texts once per application, trying the folder beside the
 * program before Qt's, and keeps the built-in texts if neither has them.
 */
#include "platform/Translations.h"

#include <QCoreApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QTranslator>

void InstallQtTranslations()
{
    QCoreApplication *app = QCoreApplication::instance();
    // The named child marks a finished install, so a second call adds no second translator.
    if (!app || app->findChild<QTranslator *>(QStringLiteral("QtTranslations")))
        return;
    auto *t = new QTranslator(app);
    t->setObjectName(QStringLiteral("QtTranslations"));
    const QLocale chinese(QLocale::Chinese, QLocale::SimplifiedChineseScript, QLocale::China);
    // A deployment may ship the file beside the program; otherwise Qt's own.
    const QString prefix = QStringLiteral("_");
    if (t->load(chinese, QStringLiteral("qtbase"), prefix,
                QCoreApplication::applicationDirPath() + QStringLiteral("/translations")) ||
        t->load(chinese, QStringLiteral("qtbase"), prefix,
                QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
        QCoreApplication::installTranslator(t);
        return;
    }
    // Deleting it removes the marker too, so a later call tries again.
    delete t;
}
