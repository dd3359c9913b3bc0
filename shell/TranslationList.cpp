/*
 * Keeps an ordered list of key=value lines as code-page-1251 bytes, with a hash index from each
 * key to its line position. Parse and LoadFromFile read CR LF terminated lines; Bytes and
 * SaveToFile write them back in the same order. The QString accessors convert through code page
 * 1251 and treat a key with no such form as absent.
 */
#include "shell/TranslationList.h"

#include "engine/Cp1251Qt.h"

#include <QFile>
#include <QSaveFile>

namespace {

bool HasLineBreak(const std::string &s) {
    return s.find_first_of("\r\n") != std::string::npos;
}

} // namespace

// Builds into locals and moves them in only on success, so malformed input leaves the list
// unchanged. Each line must end in CR LF, hold no other CR or LF, and have a non-empty key before
// its first '='. The value may contain '=', so a=b=c gives key a and value b=c. Errors name the
// 1-based line.
bool TTranslationList::Parse(const QByteArray &bytes, QString &error) {
    std::vector<TLine> lines;
    std::unordered_map<std::string, size_t> index;
    const std::string text(bytes.constData(), static_cast<size_t>(bytes.size()));
    size_t at = 0;
    while (at < text.size()) {
        const size_t end = text.find("\r\n", at);
        if (end == std::string::npos) {
            error = QStringLiteral("строка %1 не закончена (нет CR LF)").arg(lines.size() + 1);
            return false;
        }
        const std::string line = text.substr(at, end - at);
        const size_t eq = line.find('=');
        if (HasLineBreak(line) || eq == std::string::npos || eq == 0) {
            error = QStringLiteral("строка %1 не вида ключ=значение").arg(lines.size() + 1);
            return false;
        }
        TLine l{line.substr(0, eq), line.substr(eq + 1)};
        // A repeated key is refused rather than overwriting the earlier line.
        if (!index.emplace(l.Key, lines.size()).second) {
            error = QStringLiteral("строка %1: ключ повторяется").arg(lines.size() + 1);
            return false;
        }
        lines.push_back(std::move(l));
        at = end + 2;
    }
    lines_ = std::move(lines);
    index_ = std::move(index);
    return true;
}

QByteArray TTranslationList::Bytes() const {
    QByteArray out;
    for (const TLine &l : lines_) {
        out.append(l.Key.data(), qsizetype(l.Key.size()));
        out.append('=');
        out.append(l.Value.data(), qsizetype(l.Value.size()));
        out.append("\r\n");
    }
    return out;
}

bool TTranslationList::Contains(const QString &key) const {
    Cp1251String k;
    return TryFromQString(key, k) && index_.contains(k.Bytes());
}

QString TTranslationList::Value(const QString &key) const {
    Cp1251String k;
    if (!TryFromQString(key, k))
        return {};
    const auto it = index_.find(k.Bytes());
    // A missing key gives an empty string, the same as the value of a removed line.
    return it == index_.end() ? QString() : ToQString(Cp1251String(lines_[it->second].Value));
}

bool TTranslationList::SetValue(const QString &key, const QString &value) {
    Cp1251String k, v;
    // Refuses empty keys, keys containing '=' or a line break, and values with a line break,
    // because Bytes could not write any of these so that Parse reads them back.
    if (!TryFromQString(key, k) || !TryFromQString(value, v) || k.Bytes().empty() ||
        k.Bytes().find('=') != std::string::npos || HasLineBreak(k.Bytes()) || HasLineBreak(v.Bytes()))
        return false;
    const auto it = index_.find(k.Bytes());
    if (v.Bytes().empty()) {
        if (it != index_.end()) {
            const size_t gone = it->second;
            lines_.erase(lines_.begin() + std::ptrdiff_t(gone));
            index_.erase(it);
            for (auto &[key_, i] : index_)
                i -= i > gone;
        }
        return true;
    }
    if (it != index_.end())
        lines_[it->second].Value = v.Bytes();
    else {
        // New keys go at the end, keeping the existing file order.
        index_.emplace(k.Bytes(), lines_.size());
        lines_.push_back({k.Bytes(), v.Bytes()});
    }
    return true;
}

std::vector<QString> TTranslationList::Keys() const {
    std::vector<QString> keys;
    keys.reserve(lines_.size());
    for (const TLine &l : lines_)
        keys.push_back(ToQString(Cp1251String(l.Key)));
    return keys;
}

bool TTranslationList::LoadFromFile(const QString &fileName, QString &error) {
    QFile file(fileName);
    // A missing file gives an empty list, not an error.
    if (!file.exists()) {
        *this = {};
        return true;
    }
    if (!file.open(QIODevice::ReadOnly)) {
        error = fileName + QStringLiteral(": ") + file.errorString();
        return false;
    }
    QString reason;
    if (!Parse(file.readAll(), reason)) {
        error = fileName + QStringLiteral(": ") + reason;
        return false;
    }
    return true;
}

bool TTranslationList::SaveToFile(const QString &fileName, QString &error) const {
    // QSaveFile writes to a temporary file and replaces the target only on commit, so a failed
    // write leaves the old file in place.
    QSaveFile file(fileName);
    const QByteArray bytes = Bytes();
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit()) {
        error = fileName + QStringLiteral(": ") + file.errorString();
        return false;
    }
    return true;
}
