#pragma once
// A list of interface texts, one line key=value each (code page 1251, every line ended by CR LF), as the
// translation tool keeps the designed texts and the translations. Reading refuses anything it could not
// write back byte for byte: a line without "=" or with an empty key, a lone CR or LF, a last line without its
// CR LF, a key given twice.
#include <QByteArray>
#include <QString>

#include <string>
#include <unordered_map>
#include <vector>

class TTranslationList {
public:
    // False with the reason when the bytes are no list; the list is then left as it was.
    bool Parse(const QByteArray &bytes, QString &error);
    QByteArray Bytes() const;

    int Count() const { return static_cast<int>(lines_.size()); }
    bool Contains(const QString &key) const;
    // Empty when absent.
    QString Value(const QString &key) const;
    // The empty value removes the line; a new key goes to the end. False (nothing changed) when the key or
    // the value has no code-page-1251 form, or the key holds "=" or a line break, or the value a line break.
    bool SetValue(const QString &key, const QString &value);
    // The keys in their order.
    std::vector<QString> Keys() const;

    // A missing file reads as the empty list; a file that is no list fails with the reason.
    bool LoadFromFile(const QString &fileName, QString &error);
    // Through a temporary file renamed over the old one after a complete write.
    bool SaveToFile(const QString &fileName, QString &error) const;

private:
    struct TLine {
        std::string Key, Value;
    };
    std::vector<TLine> lines_;
    std::unordered_map<std::string, size_t> index_;
};
