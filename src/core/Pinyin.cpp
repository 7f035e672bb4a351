/*
 * Spells names in Latin letters and finds them by what a user types. Each character gets its
 * readings from ICU and the table of polyphonic characters, and the reader caches them. The
 * readings are combined into spellings, each a pair of initials and full text. The index stores
 * the spellings of its whole name list in one flat array, and a search ranks names by their best
 * hit there or in the folded name. An index must be built before it can find anything, and must be
 * rebuilt when its names change.
 */
#include "core/Pinyin.h"

#include <unicode/translit.h>
#include <unicode/unistr.h>
#include <QLocale>
#include <algorithm>
#include <cctype>
#include <string_view>

#include "core/AppState.h"

namespace {

// Common characters with more than one usual reading. ICU reads each of them
// one way only, which is often the wrong one in item and account names.
constexpr std::u16string_view Polyphonic[] = {
    u"行hang,xing",    u"长chang,zhang", u"会hui,kuai",    u"重zhong,chong",
    u"乐le,yue",       u"调tiao,diao",   u"还hai,huan",    u"传chuan,zhuan",
    u"便bian,pian",    u"发fa",          u"干gan",         u"了le,liao",
    u"大da,dai",       u"地di,de",       u"得de,dei",      u"的de,di",
    u"都dou,du",       u"藏cang,zang",   u"朝chao,zhao",   u"差cha,chai,ci",
    u"参can,shen,cen", u"处chu",         u"弹dan,tan",     u"单dan,shan",
    u"种zhong,chong",  u"和he,huo,hu",   u"角jiao,jue",    u"率lv,shuai",
    u"曾ceng,zeng",    u"解jie,xie",     u"数shu",         u"着zhe,zhao,zhuo",
    u"只zhi",          u"强qiang,jiang", u"省sheng,xing",  u"薄bao,bo",
    u"降jiang,xiang",  u"给gei,ji",      u"没mei,mo",      u"模mo,mu",
    u"宿su,xiu",       u"露lu,lou",      u"奇qi,ji",       u"塞sai,se",
    u"石shi,dan",      u"属shu,zhu",     u"提ti,di",       u"系xi,ji",
    u"校xiao,jiao",    u"血xue,xie",     u"扎zha,za",      u"转zhuan",
    u"供gong",         u"假jia",         u"间jian",        u"仔zai,zi",
    u"壳ke,qiao",      u"卡ka,qia",      u"盛sheng,cheng", u"折zhe,she",
    u"沈shen,chen",    u"区qu,ou",       u"仇chou,qiu",    u"厦sha,xia",
    u"车che,ju",       u"广guang",       u"茄qie,jia",     u"秘mi,bi",
    u"尾wei,yi",       u"拓tuo,ta",      u"蔓man,wan",     u"吐tu",
    u"称cheng,chen",   u"度du,duo",      u"恶e,wu",        u"分fen",
    u"缝feng",         u"号hao",         u"横heng",        u"划hua",
    u"济ji",           u"将jiang",       u"教jiao",        u"禁jin",
    u"据ju",           u"看kan",         u"空kong",        u"累lei",
    u"量liang",        u"劲jin,jing",    u"难nan",         u"片pian",
    u"屏ping,bing",    u"铺pu",          u"期qi,ji",       u"曲qu",
    u"圈quan,juan",    u"少shao",        u"舍she",         u"似si,shi",
    u"为wei",          u"相xiang",       u"兴xing",        u"应ying",
    u"与yu",           u"载zai",         u"占zhan",        u"正zheng",
    u"中zhong",        u"钻zuan",        u"作zuo",         u"阿a,e",
    u"柏bai,bo",       u"伯bo,bai",      u"臭chou,xiu",    u"打da",
    u"担dan",          u"肚du",          u"囤tun,dun",     u"喝he",
    u"哄hong",         u"晃huang",       u"结jie",         u"觉jue,jiao",
    u"落luo,la,lao",   u"蒙meng",        u"泊bo,po",       u"剥bo,bao",
    u"绿lv,lu",        u"女nv",          u"吕lv",          u"铝lv",
    u"旅lv",
};

bool IsHan(char32_t c)
{
    return QChar::script(c) == QChar::Script_Han;
}

// ASCII lower-case letters of a transliteration ("zhǎng" arrives as "zhang";
// ü arrives as u, which the table above writes v where users type it so).
std::string AsciiLetters(const icu::UnicodeString &s)
{
    std::string out;
    for (int32_t i = 0; i < s.length(); ++i) {
        const char16_t c = s.charAt(i);
        if (c >= u'a' && c <= u'z')
            out += char(c);
        else if (c >= u'A' && c <= u'Z')
            out += char(c - u'A' + u'a');
    }
    return out;
}

char32_t FoldChar(char32_t c)
{
    // Full-width forms lie exactly 0xFEE0 above their ASCII counterparts: U+FF21 becomes U+0041,
    // "A". The ideographic space is outside that block and needs its own case.
    if (c >= 0xFF01 && c <= 0xFF5E)
        c -= 0xFEE0;
    else if (c == 0x3000)
        c = U' ';
    return c;
}

}  // namespace

PinyinReader::PinyinReader()
{
    UErrorCode status = U_ZERO_ERROR;
    latin_.reset(icu::Transliterator::createInstance(icu::UnicodeString(u"Han-Latin; Latin-ASCII"),
                                                     UTRANS_FORWARD, status));
    // Without the transliterator, readings() still works from the table, but Han characters not
    // listed there get no reading.
    if (U_FAILURE(status))
        latin_.reset();
}

PinyinReader::~PinyinReader() = default;

// Returns the cached list itself, not a copy. A character without readings is cached too, as an
// empty list, so it is looked up only once.
const std::vector<std::string> &PinyinReader::readings(char32_t c)
{
    if (const auto it = known_.constFind(c); it != known_.constEnd())
        return readings_[size_t(*it)];
    std::vector<std::string> r;
    if (IsHan(c)) {
        if (latin_) {
            icu::UnicodeString s = icu::UnicodeString(UChar32(c));
            latin_->transliterate(s);
            // The ICU reading goes in first, which makes it the one spell() keeps when
            // combinations run out; the table then adds only readings not yet present.
            if (std::string read = AsciiLetters(s); !read.empty())
                r.push_back(std::move(read));
        }
        for (const std::u16string_view entry : Polyphonic) {
            const std::u16string_view head = entry.substr(0, 1);
            // The head is a single UTF-16 unit, so an entry can only stand for a character up to
            // U+FFFF.
            if (head.size() != 1 || char32_t(head[0]) != c)
                continue;
            std::u16string_view rest = entry.substr(1);
            while (!rest.empty()) {
                const size_t comma = rest.find(u',');
                const std::u16string_view one = rest.substr(0, comma);
                std::string read(one.begin(), one.end());
                if (std::find(r.begin(), r.end(), read) == r.end())
                    r.push_back(std::move(read));
                // For "hang,xing" the first pass takes "hang" and leaves "xing"; the second finds
                // no comma, takes the whole rest and empties it, which ends the loop.
                rest = comma == std::u16string_view::npos ? std::u16string_view() : rest.substr(comma + 1);
            }
            break;
        }
        // ICU writes ü as u; users type v for it (lv for 绿, nv for 女), so
        // both count.
        for (size_t i = 0, n = r.size(); i < n; ++i) {
            std::string v = r[i];
            std::replace(v.begin(), v.end(), 'v', 'u');
            if (std::find(r.begin(), r.end(), v) == r.end())
                r.push_back(std::move(v));
        }
    }
    // The index is the size before the append, which is the position the new list is about to get.
    known_.insert(c, int(readings_.size()));
    readings_.push_back(std::move(r));
    return readings_.back();
}

std::vector<PinyinReader::Spelling> PinyinReader::spell(const QString &name)
{
    // Starts with one empty spelling, since the combining step multiplies what is already there. A
    // name without letters or digits therefore ends up with one empty spelling.
    std::vector<Spelling> out{Spelling{}};
    for (const char32_t raw : name.toUcs4()) {
        const char32_t c = FoldChar(raw);
        if (c < 0x80) {
            // Blanks and punctuation are left out of the spelling: "A-1 b" becomes "a1b".
            if (!std::isalnum(int(c)))
                continue;
            const char a = char(std::tolower(int(c)));
            for (Spelling &s : out) {
                s.initials += a;
                s.full += a;
            }
            continue;
        }
        const std::vector<std::string> &r = readings(c);
        if (r.empty()) {
            // Other letters (Greek, Cyrillic …) keep their lower-case form.
            if (QChar::isLetterOrNumber(c)) {
                const QByteArray utf8 = QString::fromUcs4(&c, 1).toLower().toUtf8();
                for (Spelling &s : out) {
                    s.initials += utf8.toStdString();
                    s.full += utf8.toStdString();
                }
            }
            continue;
        }
        // The readings combine while the combinations stay within
        // MaxSpellings; past that a character keeps its first reading, so the
        // beginning of a name, where typing starts, varies most.
        const size_t ways = out.size() * r.size() <= size_t(MaxSpellings) ? r.size() : 1;
        std::vector<Spelling> next;
        next.reserve(out.size() * ways);
        // front() needs a non-empty reading: the ICU result is checked for that in readings(), and
        // each table reading has at least one letter.
        for (const Spelling &s : out)
            for (size_t k = 0; k < ways; ++k)
                next.push_back(Spelling{s.initials + r[k].front(), s.full + r[k]});
        out = std::move(next);
    }
    // Different readings may give the same spelling (hang and huan both begin with h).
    std::vector<Spelling> unique;
    for (Spelling &s : out) {
        // Both parts must agree before a spelling is dropped. "hang" and "huan" share the initial
        // h but both stay, because the search also compares the full text.
        const bool seen = std::any_of(unique.begin(), unique.end(), [&](const Spelling &u) {
            return u.initials == s.initials && u.full == s.full;
        });
        if (!seen)
            unique.push_back(std::move(s));
    }
    return unique;
}

PinyinReader &PinyinReading()
{
    // The reader is created on first use and kept in the application state, so later callers reuse
    // its transliterator and cached readings.
    std::unique_ptr<PinyinReader> &r = App().Pinyin;
    if (!r)
        r = std::make_unique<PinyinReader>();
    return *r;
}

QString FoldForMatch(const QString &text)
{
    QString out;
    out.reserve(text.size());
    for (const QChar ch : text) {
        // Folding goes by UTF-16 unit. Surrogates lie outside the folded ranges and pass
        // unchanged, so characters beyond U+FFFF survive intact.
        const char32_t c = FoldChar(ch.unicode());
        out += QChar(char16_t(c));
    }
    return out.toLower();
}

void PinyinIndex::build(const QStringList &names, PinyinReader &reader)
{
    names_ = names;
    folded_.clear();
    folded_.reserve(names.size());
    keys_.clear();
    first_.clear();
    first_.reserve(size_t(names.size()) + 1);
    for (const QString &n : names) {
        folded_.append(FoldForMatch(n));
        // The spellings of name i occupy keys_ from first_[i] up to, but not including, first_[i +
        // 1]. Two names with 1 and 3 spellings give first_ the values 0, 1, 4; the closing entry
        // spares the last name a special case.
        first_.push_back(int(keys_.size()));
        for (PinyinReader::Spelling &s : reader.spell(n))
            keys_.push_back(std::move(s));
    }
    first_.push_back(int(keys_.size()));
    built_ = true;
}

QList<int> PinyinIndex::match(const QString &text, int limit) const
{
    QList<int> out;
    const QString typed = FoldForMatch(text);
    if (typed.isEmpty() || limit <= 0)
        return out;
    // Only a word of ASCII letters and digits can be compared with the spellings. Other input,
    // such as Chinese text or words with a blank, is searched for in the folded names alone.
    const bool asciiWord = std::all_of(typed.begin(), typed.end(), [](QChar c) {
        return c.unicode() < 0x80 && std::isalnum(int(c.unicode()));
    });
    const std::string key = asciiWord ? typed.toStdString() : std::string();
    // Declared from best to worst, so a smaller value is a better hit and the rank doubles as the
    // bucket number. None has no bucket.
    enum Rank { InitialsPrefix, FullPrefix, Contains, None };
    std::vector<std::vector<int>> ranked(3);
    const int n = int(names_.size());
    for (int i = 0; i < n; ++i) {
        Rank best = folded_.at(i).contains(typed) ? Contains : None;
        if (asciiWord) {
            // Any reading may supply the hit, and a later spelling can only improve the rank. For
            // 长城, "cc" matches the initials, "chang" begins the full spelling and "cheng" is
            // merely contained in it.
            for (int k = first_[size_t(i)]; k < first_[size_t(i) + 1] && best != InitialsPrefix; ++k) {
                const PinyinReader::Spelling &s = keys_[size_t(k)];
                if (std::string_view(s.initials).starts_with(key))
                    best = InitialsPrefix;
                else if (best > FullPrefix && std::string_view(s.full).starts_with(key))
                    best = FullPrefix;
                else if (best > Contains &&
                         (s.initials.find(key) != std::string::npos || s.full.find(key) != std::string::npos))
                    best = Contains;
            }
        }
        if (best != None)
            ranked[size_t(best)].push_back(i);
    }
    for (const std::vector<int> &r : ranked) {
        // Within a rank, names keep the order they had in build(), so the order of the list passed
        // there decides which ones survive the limit.
        for (const int i : r) {
            if (out.size() >= limit)
                return out;
            out.append(i);
        }
    }
    return out;
}

QCollator ItemNameCollator()
{
    // The locale is fixed, so the order of names does not depend on the language settings of the
    // machine.
    return QCollator(QLocale(QLocale::Chinese, QLocale::China));
}

void SortItemNames(QStringList &names)
{
    const QCollator order = ItemNameCollator();
    // The collator itself serves as the less-than test. Names it considers equal keep their
    // relative order.
    std::stable_sort(names.begin(), names.end(), order);
}
