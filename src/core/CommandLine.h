#pragma once

#include <QString>
#include <QStringList>

// What the command line asks for. Read before any window system is touched,
// so that printing the usage or the version needs no display.
struct CommandLine {
    enum class Action {
        Run,           // start the program
        Print,         // print `text` on stdout and end with exitCode 0
        Refuse,        // print `text` on stderr and end with exitCode
        Check,         // check the connection the configuration names, print what it found
        ExportLedger,  // write ledger `ledgerId` into the new file `ledgerFile`
        ImportLedger,  // read the ledger of `ledgerFile` into the configured database
    };
    Action action = Action::Run;
    QString text;
    int exitCode = 0;
    // The deployment file named by --config, as given; empty: the usual files.
    QString configFile;
    QString ledgerId;
    QString ledgerFile;
};

// The usage, as --help prints it.
QString CommandLineUsage();
// The version line, as --version prints it.
QString CommandLineVersion();

// Whether arg (with one or two leading dashes) is an option the window system
// reads itself (-platform, -style, -display, -reverse…), and whether it takes
// the next argument as its value (when not written as -name=value).
bool IsToolkitOption(const QString &arg, bool *takesValue = nullptr);

// Parses the arguments (the program's name first). Toolkit options are left
// for the application object; anything else unknown is refused with exit 2.
// A --config file that is missing, unreadable, not a regular file or larger
// than a deployment file may be is refused with one line naming it and why.
CommandLine ParseCommandLine(const QStringList &args);
