// Modes of the folders and files the program makes for itself, under any
// umask; a key file that others own or may read is never used.

#include <sys/stat.h>
#include <sys/types.h>
#include <unistd.h>

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>

#include "core/AppState.h"
#include "core/Gateway.h"
#include "core/PrivateFiles.h"
#include "core/Startup.h"
#include "platform/Settings.h"
#include "support/TestEnv.h"

namespace {

mode_t ModeOf(const QString &path)
{
    struct stat st {};
    return ::lstat(QFile::encodeName(path).constData(), &st) == 0 ? (st.st_mode & 07777) : 07777;
}

// Everything below root, with its mode.
QMap<QString, mode_t> Modes(const QString &root)
{
    QMap<QString, mode_t> out;
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString p = it.next();
        out.insert(p.mid(root.size()), ModeOf(p));
    }
    return out;
}

// The user's folders point into a fresh temporary folder whose inner parts
// do not exist yet; the settings and the key use their default places.
struct Home {
    QTemporaryDir dir;
    QByteArray oldData = qgetenv("XDG_DATA_HOME"), oldConfig = qgetenv("XDG_CONFIG_HOME");
    Home()
    {
        qputenv("XDG_DATA_HOME", QFile::encodeName(dir.path() + QStringLiteral("/home/.local/share")));
        qputenv("XDG_CONFIG_HOME", QFile::encodeName(dir.path() + QStringLiteral("/home/.config")));
        SetSettingsFolder(QString());
        SetSecretFolder(QString());
        App().Db.backend = QStringLiteral("sqlite");
        App().Db.sqliteFile = DefaultSqliteFile();
    }
    ~Home()
    {
        qputenv("XDG_DATA_HOME", oldData);
        qputenv("XDG_CONFIG_HOME", oldConfig);
        TestEnv::Init();
    }
    QString root() const { return dir.path() + QStringLiteral("/home"); }
    QString key() const { return root() + QStringLiteral("/.local/share/qingbu/secret.key"); }
};

// What the program writes in a first session: the embedded database, the
// ledger list and a sealed remembered password.
void FirstSession()
{
    QCOMPARE(RunQuery(QStringLiteral("SELECT COUNT(*) FROM ZbLst")).count(), 1);
    WriteSetting(QStringLiteral("晴簿云记账"), QStringLiteral("FR"), QStringLiteral("Z0"),
                 QStringLiteral("L1#仓库"));
    WriteProtectedSetting(QStringLiteral("晴簿云记账"), QStringLiteral("FR"), QStringLiteral("L1#张三"),
                          QStringLiteral("pw"));
    WriteSetting(QStringLiteral("L1"), QStringLiteral("张三"), QStringLiteral("AutoShowSL"),
                 QStringLiteral("True"));
}

}  // namespace

class TstPrivateFiles : public QObject {
    Q_OBJECT
private Q_SLOTS:
    void initTestCase() { TestEnv::Init(); }
    void cleanup() { ::umask(022); }

    void createdModes_data()
    {
        QTest::addColumn<int>("mask");
        QTest::newRow("umask 000") << 0;
        QTest::newRow("umask 022") << 022;
        QTest::newRow("umask 077") << 077;
        QTest::newRow("umask 277") << 0277;
    }
    void createdModes()
    {
        QFETCH(int, mask);
        Home home;
        ::umask(mode_t(mask));
        FirstSession();
        ::umask(022);
        QCOMPARE(ReadProtectedSetting(QStringLiteral("晴簿云记账"), QStringLiteral("FR"),
                                      QStringLiteral("L1#张三")),
                 QStringLiteral("pw"));
        const QMap<QString, mode_t> modes = Modes(home.root());
        QVERIFY(modes.contains(QStringLiteral("/.local/share/qingbu/qingbu.sqlite")));
        QVERIFY(modes.contains(QStringLiteral("/.local/share/qingbu/secret.key")));
        QVERIFY(modes.contains(QStringLiteral("/.config/qingbu/晴簿云记账.ini")));
        QVERIFY(modes.contains(QStringLiteral("/.config/qingbu/L1.ini")));
        for (auto it = modes.constBegin(); it != modes.constEnd(); ++it) {
            const bool folder = QFileInfo(home.root() + it.key()).isDir();
            QVERIFY2(it.value() == (folder ? 0700 : 0600),
                     qPrintable(it.key() + QStringLiteral(" %1").arg(it.value(), 0, 8)));
        }
        QCOMPARE(ModeOf(home.root()), mode_t(0700));
    }

    // Folders and files an older installation left open to others are
    // narrowed the next time the program uses them.
    void olderInstallationNarrowed()
    {
        Home home;
        const QString data = home.root() + QStringLiteral("/.local/share/qingbu");
        const QString config = home.root() + QStringLiteral("/.config/qingbu");
        QVERIFY(QDir().mkpath(data) && QDir().mkpath(config));
        ::chmod(QFile::encodeName(data).constData(), 0777);
        ::chmod(QFile::encodeName(config).constData(), 0755);
        QFile db(data + QStringLiteral("/qingbu.sqlite"));
        QVERIFY(db.open(QIODevice::WriteOnly));
        db.close();
        ::chmod(QFile::encodeName(db.fileName()).constData(), 0644);
        QFile ini(config + QStringLiteral("/晴簿云记账.ini"));
        QVERIFY(ini.open(QIODevice::WriteOnly));
        ini.close();
        ::chmod(QFile::encodeName(ini.fileName()).constData(), 0666);
        FirstSession();
        QCOMPARE(ModeOf(data), mode_t(0700));
        QCOMPARE(ModeOf(config), mode_t(0700));
        QCOMPARE(ModeOf(db.fileName()), mode_t(0600));
        QCOMPARE(ModeOf(ini.fileName()), mode_t(0600));
    }

    // A database file the administrator configured elsewhere keeps its mode
    // and its folder's.
    void configuredFileKeepsItsMode()
    {
        QTemporaryDir shared;
        const QString file = shared.path() + QStringLiteral("/team.sqlite");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        ::chmod(QFile::encodeName(file).constData(), 0664);
        ::chmod(QFile::encodeName(shared.path()).constData(), 0775);
        App().Db.backend = QStringLiteral("sqlite");
        App().Db.sqliteFile = file;
        QCOMPARE(RunQuery(QStringLiteral("SELECT COUNT(*) FROM ZbLst")).count(), 1);
        QCOMPARE(ModeOf(file), mode_t(0664));
        QCOMPARE(ModeOf(shared.path()), mode_t(0775));
        TestEnv::Init();
    }

    // A key that others may read, a key of another owner or a link is not
    // used: the passwords it sealed are forgotten and a new key of the
    // user's own takes its place.
    void refusedKey_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::newRow("readable by others") << QStringLiteral("readable");
        QTest::newRow("writable by the group") << QStringLiteral("group-writable");
        QTest::newRow("replaced by another user's file") << QStringLiteral("foreign");
        QTest::newRow("a link to a key elsewhere") << QStringLiteral("link");
    }
    void refusedKey()
    {
        QFETCH(QString, kind);
        if (kind == QLatin1String("foreign") && ::geteuid() != 0)
            QSKIP("giving a file to another user needs root");
        Home home;
        FirstSession();
        const QString app = QStringLiteral("晴簿云记账");
        const QString sealedBefore = ReadSetting(app, QStringLiteral("FR"), QStringLiteral("L1#张三"));
        QVERIFY(sealedBefore.startsWith(QStringLiteral("qbsb1:")));
        QFile key(home.key());
        QVERIFY(key.open(QIODevice::ReadOnly));
        const QByteArray oldKey = key.readAll();
        key.close();
        const QByteArray k = QFile::encodeName(home.key());
        if (kind == QLatin1String("readable")) {
            QCOMPARE(::chmod(k.constData(), 0644), 0);
        } else if (kind == QLatin1String("group-writable")) {
            QCOMPARE(::chmod(k.constData(), 0620), 0);
        } else if (kind == QLatin1String("foreign")) {
            // Another local user puts a key of their own in its place.
            QVERIFY(QFile::remove(home.key()));
            QFile planted(home.key());
            QVERIFY(planted.open(QIODevice::WriteOnly));
            planted.write(QByteArray(32, 'k'));
            planted.close();
            QCOMPARE(::chmod(k.constData(), 0600), 0);
            QCOMPARE(::chown(k.constData(), 65534, 65534), 0);
        } else {
            const QString elsewhere = home.dir.path() + QStringLiteral("/elsewhere.key");
            QVERIFY(QFile::rename(home.key(), elsewhere));
            QVERIFY(QFile::link(elsewhere, home.key()));
        }
        // The remembered password is not read with that key ...
        QCOMPARE(ReadProtectedSetting(app, QStringLiteral("FR"), QStringLiteral("L1#张三")), QString());
        // ... and is no longer stored.
        QCOMPARE(ReadSetting(app, QStringLiteral("FR"), QStringLiteral("L1#张三")), QString());
        QVERIFY(IsPrivateFile(home.key()));
        QCOMPARE(ModeOf(home.key()), mode_t(0600));
        QFile fresh(home.key());
        QVERIFY(fresh.open(QIODevice::ReadOnly));
        const QByteArray newKey = fresh.readAll();
        QCOMPARE(newKey.size(), 32);
        QVERIFY(newKey != oldKey && newKey != QByteArray(32, 'k'));
        // Typed again, the password is sealed with the new key.
        WriteProtectedSetting(app, QStringLiteral("FR"), QStringLiteral("L1#张三"), QStringLiteral("pw2"));
        QCOMPARE(ReadProtectedSetting(app, QStringLiteral("FR"), QStringLiteral("L1#张三")),
                 QStringLiteral("pw2"));
    }

    // A FIFO where the settings file belongs neither blocks nor is written.
    void settingsFileNotRegular()
    {
        Home home;
        const QString folder = home.root() + QStringLiteral("/.config/qingbu");
        QVERIFY(QDir().mkpath(folder));
        const QString fifo = folder + QStringLiteral("/晴簿云记账.ini");
        QCOMPARE(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);
        QCOMPARE(ReadSetting(QStringLiteral("晴簿云记账"), QStringLiteral("FR"), QStringLiteral("Z0")),
                 QString());
        WriteSetting(QStringLiteral("晴簿云记账"), QStringLiteral("FR"), QStringLiteral("Z0"),
                     QStringLiteral("x"));
        QVERIFY(QFileInfo(fifo).exists() && !QFileInfo(fifo).isFile());
        QCOMPARE(ReadSetting(QStringLiteral("晴簿云记账"), QStringLiteral("FR"), QStringLiteral("Z0")),
                 QString());
    }
};

QTEST_GUILESS_MAIN(TstPrivateFiles)
#include "tst_privatefiles.moc"
