// The announcement value: reading arbitrary stored values, and building a
// value from any colour and text and reading it back.
#include <QCoreApplication>
#include <cstdio>
#include <cstdlib>

#include "FuzzInput.h"
#include "admin/AdminLogic.h"

namespace {

const QChar Bar(0x2502);

// Every CR is followed by LF and every LF follows a CR.
bool OnlyCrLf(const QString &s)
{
    for (qsizetype i = 0; i < s.size(); ++i) {
        if (s.at(i) == QChar(13) && (i + 1 == s.size() || s.at(i + 1) != QChar(10)))
            return false;
        if (s.at(i) == QChar(10) && (i == 0 || s.at(i - 1) != QChar(13)))
            return false;
    }
    return true;
}

void CheckStored(const QString &value)
{
    const AnnouncementParts p = ParseAnnouncement(value);
    const qsizetype bar = value.indexOf(Bar);
    if (bar <= 0) {
        // No colour part: the whole value is text.
        FUZZ_CHECK(!p.hasColor);
        FUZZ_CHECK(p.text == value);
        return;
    }
    FUZZ_CHECK(p.hasColor);
    FUZZ_CHECK(p.text == value.mid(bar + 1));
    // A colour written in the canonical form reads back as itself.
    bool ok = false;
    const qint32 written = value.left(bar).toInt(&ok);
    if (ok && QString::number(written) == value.left(bar))
        FUZZ_CHECK(p.code == written);
    // Rewriting what was read keeps colour and text (line ends made CR LF).
    const QString rebuilt = BuildAnnouncementValue(p.code, p.text);
    const AnnouncementParts q = ParseAnnouncement(rebuilt);
    FUZZ_CHECK(q.hasColor && q.code == p.code);
    FUZZ_CHECK(AnnouncementEditorText(q.text) == AnnouncementEditorText(p.text));
}

void CheckBuilt(qint32 code, const QString &text)
{
    const QString value = BuildAnnouncementValue(code, text);
    FUZZ_CHECK(value.startsWith(QString::number(code) + Bar));
    const AnnouncementParts p = ParseAnnouncement(value);
    FUZZ_CHECK(p.hasColor);
    FUZZ_CHECK(p.code == code);
    FUZZ_CHECK(OnlyCrLf(p.text));
    // The text box shows what was typed, line ends as LF.
    const QString shown = AnnouncementEditorText(p.text);
    FUZZ_CHECK(shown == AnnouncementEditorText(text));
    FUZZ_CHECK(!shown.contains(QChar(13)));
    // Building again from the text box gives the same value.
    FUZZ_CHECK(BuildAnnouncementValue(code, shown) == value);
    FUZZ_CHECK(BuildAnnouncementValue(p.code, p.text) == value);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size)
{
    FuzzInput in(data, size);
    const int mode = in.byte();
    if (mode % 2 == 0) {
        CheckStored(in.text());
    } else {
        const qint32 code = qint32(quint32(in.byte()) << 24 | quint32(in.byte()) << 16 |
                                   quint32(in.byte()) << 8 | quint32(in.byte()));
        CheckBuilt(code, in.text());
    }
    return 0;
}
