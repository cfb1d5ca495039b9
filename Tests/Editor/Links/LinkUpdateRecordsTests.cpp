/*
 * Pins the records that link maintenance keeps while notes are relocated: building a pending
 * relocation, its JSON round trip, strict decoding, content digests and acknowledgement. Several
 * tests start from one sample record and either compare a decoded copy with it or damage its JSON
 * one key at a time. The last test uses a journal of two relocations, where order matters, since
 * the entries after a record are the ones that can move its files further.
 */
#include "Editor/Links/LinksTestSupport.h"

#include <Editor/Links/LinkUpdateRecords.h>

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>

#include <gtest/gtest.h>

using namespace Editor;
using LinksTest::note;
using LinksTest::notes;

namespace {

// Renames Plan.md among four files, with Plan.md itself as the excluded note and the record not
// yet committed. The image and the upper-case extension are there to show which files count as
// notes.
PendingLinkRelocation sample()
{
    const auto files = notes(u"/w"_qs, {u"Plan.md"_qs, u"A/Café note.md"_qs, u"photo.png"_qs, u"B/Up.MD"_qs});
    const auto relocation
        = WorkspaceLinks::Relocation::make(Platform::FileURL(u"/w/Plan.md"_qs), Platform::FileURL(u"/w/Goals.md"_qs));
    return PendingLinkRelocation::make(Platform::FileURL(u"/w"_qs), relocation, files, files[0].url, false);
}

TEST(LinkUpdateRecords, PendingRelocationListsNotesButTheExcludedOne)
{
    const PendingLinkRelocation record = sample();
    EXPECT_FALSE(record.id.isNull());
    EXPECT_EQ(record.files.size(), 4);
    EXPECT_EQ(record.remaining, (QSet<QString>{u"/w/A/Café note.md"_qs, u"/w/B/Up.MD"_qs}));
    EXPECT_FALSE(record.committed);

    // Exclusion compares URLs exactly: another spelling of the same file excludes nothing.
    const auto files = notes(u"/w"_qs, {u"Plan.md"_qs, u"Plan.md"_qs});
    const auto other = PendingLinkRelocation::make(Platform::FileURL(u"/w"_qs), record.relocation, files,
                                                   Platform::FileURL(u"/w/./Plan.md"_qs), true);
    // The path is listed twice but remains once, because the remaining paths form a set.
    EXPECT_EQ(other.remaining, (QSet<QString>{u"/w/Plan.md"_qs}));
}

TEST(LinkUpdateRecords, RoundTrips)
{
    const PendingLinkRelocation record = sample();
    // Going through bytes, not just the JSON object, also proves that the accented path survives
    // being written and parsed as text.
    const QByteArray json = QJsonDocument(record.toJson()).toJson();
    const auto decoded = PendingLinkRelocation::fromJson(QJsonDocument::fromJson(json).object());
    ASSERT_TRUE(decoded) << decoded.error().localizedDescription().toStdString();
    EXPECT_EQ(*decoded, record);
    // QUuid prints lower case, so the record must turn its id to upper case when it writes it.
    EXPECT_TRUE(json.contains(record.id.toString(QUuid::WithoutBraces).toUpper().toLatin1()));

    // The second receipt names an operation and a path that no record here knows; receipts are
    // carried as they are.
    const auto checkpoint = ReferenceUpdateCheckpoint::make(
        Platform::FileURL(u"/w/A/Café note.md"_qs), "before", "after",
        {{record.id, u"/w/A/Café note.md"_qs}, {QUuid::createUuid(), u"/w/x.md"_qs}}, true);
    const auto back = ReferenceUpdateCheckpoint::fromJson(checkpoint.toJson());
    ASSERT_TRUE(back);
    EXPECT_EQ(*back, checkpoint);
}

TEST(LinkUpdateRecords, DecodingIsStrict)
{
    const QJsonObject good = sample().toJson();
    // The committed key is missing from this list because its absence is allowed, as
    // MissingCommittedReadsTrue shows.
    for (const QString& key : {u"id"_qs, u"root"_qs, u"relocation"_qs, u"files"_qs, u"remaining"_qs}) {
        SCOPED_TRACE(key.toStdString());
        QJsonObject without = good;
        without.remove(key);
        const auto decoded = PendingLinkRelocation::fromJson(without);
        ASSERT_FALSE(decoded);
        EXPECT_EQ(decoded.error().key, key);
        QJsonObject wrongType = good;
        // A number fits none of the five keys, so one wrong value serves for each.
        wrongType.insert(key, 7);
        EXPECT_FALSE(PendingLinkRelocation::fromJson(wrongType));
    }
    // Nested records are strict too; extra keys are ignored; ids read in either case.
    QJsonObject badFile = good;
    QJsonArray files = badFile[u"files"_qs].toArray();
    QJsonObject entry = files[0].toObject();
    entry.remove(u"folder"_qs);
    files[0] = entry;
    badFile[u"files"_qs] = files;
    EXPECT_FALSE(PendingLinkRelocation::fromJson(badFile));
    QJsonObject extra = good;
    extra[u"later"_qs] = true;
    // The id was written in upper case, so lowering it makes a real difference in spelling.
    extra[u"id"_qs] = good[u"id"_qs].toString().toLower();
    EXPECT_TRUE(PendingLinkRelocation::fromJson(extra));
    QJsonObject badID = good;
    badID[u"id"_qs] = u"not-a-uuid"_qs;
    EXPECT_FALSE(PendingLinkRelocation::fromJson(badID));

    // Empty contents and an empty receipt list are valid values, so the failures below come from
    // the removed key alone.
    const QJsonObject checkpoint
        = ReferenceUpdateCheckpoint::make(Platform::FileURL(u"/w/a.md"_qs), "", "", {}, false).toJson();
    for (const QString& key : {u"file"_qs, u"before"_qs, u"after"_qs, u"receipts"_qs, u"completed"_qs}) {
        QJsonObject without = checkpoint;
        without.remove(key);
        EXPECT_FALSE(ReferenceUpdateCheckpoint::fromJson(without)) << key.toStdString();
    }
    EXPECT_FALSE(LinkMaintenanceReceipt::fromJson(QJsonObject{{u"operation"_qs, QUuid::createUuid().toString()}}));
}

TEST(LinkUpdateRecords, MissingCommittedReadsTrue)
{
    QJsonObject json = sample().toJson();
    json.remove(u"committed"_qs);
    EXPECT_TRUE(PendingLinkRelocation::fromJson(json)->committed);
    // An explicit null counts as missing; it takes a real false to read as not committed.
    json[u"committed"_qs] = QJsonValue::Null;
    EXPECT_TRUE(PendingLinkRelocation::fromJson(json)->committed);
    json[u"committed"_qs] = false;
    EXPECT_FALSE(PendingLinkRelocation::fromJson(json)->committed);
}

TEST(LinkUpdateRecords, Digests)
{
    // The digest is SHA-256 written as 64 lower-case hex digits, and empty content has a digest
    // like any other.
    EXPECT_EQ(ReferenceUpdateCheckpoint::digest({}),
              u"e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"_qs);
    EXPECT_EQ(ReferenceUpdateCheckpoint::digest("abc"),
              u"ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"_qs);
}

TEST(LinkUpdateRecords, CurrentURLFollowsLaterRelocations)
{
    const auto files = notes(u"/w"_qs, {u"A/Plan.md"_qs, u"Other.md"_qs});
    const auto root = Platform::FileURL(u"/w"_qs);
    // The first entry moves A/Plan.md to B/Plan.md, the second moves folder B to C. No note is
    // excluded, so both start with two remaining paths.
    QList<PendingLinkRelocation> journal = {
        PendingLinkRelocation::make(
            root, WorkspaceLinks::Relocation::make(files[0].url, Platform::FileURL(u"/w/B/Plan.md"_qs)), files, {},
            true),
        PendingLinkRelocation::make(
            root, WorkspaceLinks::Relocation::make(Platform::FileURL(u"/w/B"_qs), Platform::FileURL(u"/w/C"_qs)), files,
            {}, true),
    };
    // The span points into the journal's own storage, so it is used up before acknowledge gets the
    // journal to change.
    const std::span<const PendingLinkRelocation> later(journal.constData() + 1, 1);
    // A/Plan.md becomes B/Plan.md by the record's own move and C/Plan.md by the later one; with no
    // later entries it stops at B.
    EXPECT_EQ(journal[0].currentURL(files[0], later).path(), u"/w/C/Plan.md"_qs);
    EXPECT_EQ(journal[0].currentURL(files[0], {}).path(), u"/w/B/Plan.md"_qs);
    EXPECT_EQ(journal[0].currentURL(files[1], later).path(), u"/w/Other.md"_qs);

    // A receipt strikes its path from the record with the same id and leaves the other record
    // alone; an unknown id matches nothing and returns false.
    EXPECT_TRUE(PendingLinkRelocation::acknowledge(journal, {journal[1].id, u"/w/Other.md"_qs}));
    EXPECT_EQ(journal[1].remaining, (QSet<QString>{u"/w/A/Plan.md"_qs}));
    EXPECT_EQ(journal[0].remaining.size(), 2);
    EXPECT_FALSE(PendingLinkRelocation::acknowledge(journal, {QUuid::createUuid(), u"/w/Other.md"_qs}));
}

} // namespace
