#pragma once

#include <QCollator>
#include <QHash>
#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <string>
#include <vector>

#include <unicode/uversion.h>

U_NAMESPACE_BEGIN
class Transliterator;
U_NAMESPACE_END

// The pinyin readings of Han characters: ICU's Han-to-Latin transliteration,
// one character at a time, plus every usual reading of the common polyphonic
// characters, for which ICU knows only one (行 is read hang in 银行, 会 kuai in
// 会计). Creating the transliterator takes about 100 ms, so the program keeps
// one reader (PinyinReading()) and every character's readings once read.
class PinyinReader {
public:
    PinyinReader();
    ~PinyinReader();
    PinyinReader(const PinyinReader &) = delete;
    PinyinReader &operator=(const PinyinReader &) = delete;

    // The readings of a Han character in ASCII lower case, ICU's first; empty
    // for a character that is not Han (or that ICU cannot read).
    const std::vector<std::string> &readings(char32_t c);

    // Up to MaxSpellings spellings of a name, one per combination of the
    // characters' readings: initials and full pinyin. Other letters and digits
    // are kept, lower-cased and folded from full width; blanks and punctuation
    // are left out, so that "lsm8" also finds 螺丝 M8.
    struct Spelling {
        std::string initials;
        std::string full;
    };
    static constexpr int MaxSpellings = 16;
    std::vector<Spelling> spell(const QString &name);

private:
    std::unique_ptr<icu::Transliterator> latin_;
    QHash<char32_t, int> known_;  // character -> index into readings_
    std::vector<std::vector<std::string>> readings_;
};

// The program's one reader, created on first use.
PinyinReader &PinyinReading();

// Full-width ASCII and the ideographic blank folded to their ASCII forms, then
// lower-cased: the form in which typed text and names are compared.
QString FoldForMatch(const QString &text);

// The matching index of one item list: typed text finds items by their name,
// their pinyin initials or their full pinyin.
class PinyinIndex {
public:
    PinyinIndex() = default;
    // Builds the index for names (in their list order).
    void build(const QStringList &names, PinyinReader &reader = PinyinReading());
    const QStringList &names() const { return names_; }
    bool isBuiltFor(const QStringList &names) const { return built_ && names == names_; }

    // The list positions of the names text finds, best first: initials that
    // start with it, then full pinyin that starts with it, then names, initials
    // or pinyin that contain it; list order within each rank. Pinyin takes part
    // only when the text is ASCII letters and digits. At most limit positions.
    QList<int> match(const QString &text, int limit) const;

private:
    QStringList names_;
    QStringList folded_;
    // The spellings of name i are keys_[first_[i] .. first_[i + 1]).
    std::vector<PinyinReader::Spelling> keys_;
    std::vector<int> first_;
    bool built_ = false;
};

// Sorts item names the way Chinese users expect them listed: by pinyin, with
// QCollator for zh_CN, whatever order the server gave.
void SortItemNames(QStringList &names);
// The comparison behind that order, for lists of other things keyed by name.
QCollator ItemNameCollator();
