#pragma once

#include <QString>
#include <QStringList>
#include <QUrl>

struct AppState;

// The offline help: one page per window (the main window one per screen) in
// the program's resources, ":/help/<page>.html", in simplified Chinese, and
// the contents page linking them all. A page file holds the body only; every
// page shown gets the same frame: where the data is kept, whom to call and
// the way back to the contents.
namespace HelpPages {

// The contents page.
QString Contents();
// Every page the resources hold, by name, sorted.
QStringList All();
bool Exists(const QString &page);
// Where a page is found, and back: a page name from such an address ("" for
// any other address).
QUrl Address(const QString &page);
QString PageOf(const QUrl &address);
// The pages a page links to, in their order, each once.
QStringList Links(const QString &page);

// "Where the data is kept" and "whom to call" for the configuration in force,
// as HTML; the configured values are escaped, never taken as markup. The
// hotline sentence is "" when no hotline is configured.
QString DataLocation(const AppState &a);
QString HotlineSentence(const AppState &a);

// The page as shown, "" for a page that does not exist.
QString Html(const QString &page, const AppState &a);

}  // namespace HelpPages
