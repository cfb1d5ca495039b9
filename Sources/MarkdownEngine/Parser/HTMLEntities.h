#pragma once

#include <QtCore/QString>
#include <QtCore/QStringView>

#include <span>

namespace MarkdownEngine {

struct HTMLEntity {
    QStringView name; // "&amp;", semicolon included
    QStringView text;
};

// Every named character reference of HTML that ends with ";", sorted by name
// in UTF-16 code-unit order (generated: scripts/generate-html-entities.py).
std::span<const HTMLEntity> htmlEntities();

// The character reference starting at the "&" at `at` ("&copy;", "&#35;",
// "&#x1F600;"): how many units it spans (0 when none starts there) and, in
// `decoded`, the text it stands for. Numbers take at most seven decimal or six
// hexadecimal digits; zero, a surrogate or a value past U+10FFFF stands for
// U+FFFD. Names must be known ones and end with ";".
qsizetype characterReferenceAt(QStringView text, qsizetype at, QString& decoded);

// `text` with every character reference replaced by what it stands for.
QString decodedCharacterReferences(QStringView text);

} // namespace MarkdownEngine
