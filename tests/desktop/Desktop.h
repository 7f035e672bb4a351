#pragma once

#include <QApplication>
#include <QDir>
#include <QPoint>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QWidget>
#include <functional>

// A real X server: the pointer moved and clicked by xdotool, screenshots of
// the whole screen by ImageMagick's import.
namespace DesktopTest {

inline bool Xdotool(const QStringList &args)
{
    return QProcess::execute(QStringLiteral("xdotool"), args) == 0;
}

inline bool ClickAt(const QPoint &global, int button = 1)
{
    return Xdotool({QStringLiteral("mousemove"), QString::number(global.x()), QString::number(global.y()),
                    QStringLiteral("click"), QString::number(button)});
}

// The whole screen as the user sees it, kept in QINGBU_SHOTS when set.
inline void ScreenShot(const QString &name)
{
    const QString dir = qEnvironmentVariable("QINGBU_SHOTS");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    QTest::qWait(150);
    QProcess::execute(QStringLiteral("import"), {QStringLiteral("-window"), QStringLiteral("root"),
                                                 QDir(dir).filePath(name + QStringLiteral(".png"))});
}

// Waits until w is the active window with the keyboard focus inside it.
inline bool Active(QWidget &w)
{
    w.activateWindow();
    w.raise();
    return QTest::qWaitForWindowActive(&w, 5000);
}

// Runs fn once the modal window `name` is up and active: its opener may let
// events run before it shows the window.
inline void WhenModal(const QString &name, std::function<void(QWidget *)> fn)
{
    auto *poll = new QTimer(qApp);
    QObject::connect(poll, &QTimer::timeout, poll, [poll, name, fn] {
        QWidget *d = QApplication::activeModalWidget();
        if (!d || d->objectName() != name || !d->isActiveWindow())
            return;
        poll->stop();
        poll->deleteLater();
        fn(d);
    });
    poll->start(50);
}

}  // namespace DesktopTest
