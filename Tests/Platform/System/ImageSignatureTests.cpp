#include <Platform/Core/ImageSignature.h>

#include <QtCore/QByteArray>
#include <gtest/gtest.h>

using Platform::imageTypeFromSignature;

// What a file's first bytes say it is; a name never enters into it.
TEST(ImageSignature, TellsPicturesFromEverythingElseByTheirBytes)
{
    const QByteArray bmpHeader = QByteArray("BM") + QByteArray(12, '\0') + QByteArray("\x28\0\0\0", 4);
    const struct {
        const char* name;
        QByteArray head;
        const char* type; // none: not a picture
    } rows[] = {
        {"png", QByteArray("\x89PNG\r\n\x1A\n\0\0\0\rIHDR", 16), "image/png"},
        {"png cut short", QByteArray("\x89PNG"), nullptr},
        {"jpeg", QByteArray("\xFF\xD8\xFF\xE0\0\x10JFIF", 10), "image/jpeg"},
        {"gif", "GIF89a\x01\0\x01\0", "image/gif"},
        {"old gif", "GIF87a", "image/gif"},
        {"webp", QByteArray("RIFF\x24\0\0\0WEBPVP8 ", 16), "image/webp"},
        {"a wave file", QByteArray("RIFF\x24\0\0\0WAVEfmt ", 16), nullptr},
        {"tiff, little-endian", QByteArray("II*\0\x08\0\0\0", 8), "image/tiff"},
        {"tiff, big-endian", QByteArray("MM\0*\0\0\0\x08", 8), "image/tiff"},
        {"bmp", bmpHeader, "image/bmp"},
        {"text starting with BM", "BMW service notes: oil change at 30 000 km", nullptr},
        {"heic", QByteArray("\0\0\0\x18" "ftypheic\0\0\0\0", 16), "image/heic"},
        {"avif", QByteArray("\0\0\0\x1C" "ftypavif\0\0\0\0", 16), "image/avif"},
        {"an mp4 video", QByteArray("\0\0\0\x18" "ftypisom\0\0\0\0", 16), nullptr},
        {"icon", QByteArray("\0\0\1\0\1\0\x10\x10", 8), "image/vnd.microsoft.icon"},
        {"icon with no picture", QByteArray("\0\0\1\0\0\0", 6), nullptr},
        {"pdf", "%PDF-1.7\n", "application/pdf"},
        {"svg", "<svg xmlns=\"http://www.w3.org/2000/svg\"/>", "image/svg+xml"},
        {"svg with prolog",
         "\xEF\xBB\xBF<?xml version=\"1.0\"?>\n<!-- drawn by hand -->\n"
         "<!DOCTYPE svg PUBLIC \"-//W3C//DTD SVG 1.1//EN\" \"x\" [ <!ENTITY a \"b>\"> ]>\n<svg>",
         "image/svg+xml"},
        {"svg-like element", "<svgfont/>", nullptr},
        {"html holding an svg", "<html><body><svg></svg></body></html>", nullptr},
        {"a private key", "-----BEGIN OPENSSH PRIVATE KEY-----\nb3BlbnNzaC1rZXktdjEAAAAA", nullptr},
        {"a password file", "root:x:0:0:root:/root:/bin/bash\n", nullptr},
        {"an environment", QByteArray("HOME=/root\0PATH=/usr/bin\0", 25), nullptr},
        {"nothing", "", nullptr},
    };
    for (const auto& row : rows) {
        const auto type = imageTypeFromSignature(row.head);
        if (row.type)
            EXPECT_EQ(type, QString::fromLatin1(row.type)) << row.name;
        else
            EXPECT_EQ(type, std::nullopt) << row.name;
    }
}
