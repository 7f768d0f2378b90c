/*
 * Checks how recovery batches, which are UUID-named folders under Recovery, are listed and how a
 * JSON file records those already acknowledged. batches() reports what exists on disk,
 * acknowledge() merges names into the file, and pendingBatches() returns the existing batches that
 * the file does not name. Names come back in upper case, whatever case the folder, the file or the
 * caller used.
 */
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

#include "ProfileTestSupport.h"
#include "TemporaryFolder.h"
#include "profiles/TessarineRecoveryAcknowledgements.h"

namespace {

using Acks = TessarineRecoveryAcknowledgements;

// The hexadecimal letters make the upper and lower case forms differ, and the last digit puts A
// before B when sorted.
const QString upperA = QStringLiteral("0A1B2C3D-0000-4000-8000-00000000000A");
const QString upperB = QStringLiteral("0A1B2C3D-0000-4000-8000-00000000000B");

class RecoveryAcknowledgementsTest : public ::testing::Test {
  protected:
    QString root() const { return QString::fromStdString(folder.file("Recovery")); }
    QString file() const { return QString::fromStdString(folder.file("RecoveryAcknowledgements.json")); }
    // Without withFile the folder stays empty, so a test can fill it with something that is not a
    // regular file.
    QString makeBatch(const QString& name, bool withFile = true) {
        QDir().mkpath(root() + "/" + name);
        if (withFile) {
            writeFileBytes(root() + "/" + name + "/0-serial-TS0-a.dsk", "x");
        }
        return root() + "/" + name;
    }
    TemporaryFolder folder;
};

TEST_F(RecoveryAcknowledgementsTest, OnlyUuidFoldersHoldingARegularFileAreBatches) {
    Acks acks(root(), file());
    EXPECT_TRUE(resultOf(acks.batches()).value().isEmpty()); // no Recovery folder yet

    makeBatch(upperA.toLower());
    QString onlyLink = makeBatch(QStringLiteral("0A1B2C3D-0000-4000-8000-000000000001"), false);
    // The link points to a real file, so a check that followed links would wrongly count this
    // folder as a batch.
    QFile::link(root() + "/" + upperA.toLower() + "/0-serial-TS0-a.dsk", onlyLink + "/link.dsk");
    QString onlyFolder = makeBatch(QStringLiteral("0A1B2C3D-0000-4000-8000-000000000002"), false);
    QDir().mkpath(onlyFolder + "/inner");
    makeBatch(QStringLiteral("not-a-uuid"));
    // This link has a UUID name and leads to a genuine batch, but a linked folder is not a batch
    // either.
    QFile::link(root() + "/" + upperA.toLower(), root() + "/0A1B2C3D-0000-4000-8000-000000000003");

    auto batches = resultOf(acks.batches());
    ASSERT_TRUE(batches.ok());
    EXPECT_EQ(batches.value(), Acks::Names{upperA});
}

TEST_F(RecoveryAcknowledgementsTest, AcknowledgingWritesTheExistingBatchesSorted) {
    Acks acks(root(), file());
    // B is created before A, so the order expected below comes from sorting, not from creation.
    makeBatch(upperB);
    makeBatch(upperA.toLower());
    EXPECT_EQ(resultOf(acks.pendingBatches()).value(), (Acks::Names{upperA, upperB}));

    ASSERT_TRUE(resultOf(acks.acknowledge({upperB})).ok());
    EXPECT_EQ(readFileBytes(file()),
              QByteArray("{\"schemaVersion\":1,\"batches\":[\"") + upperB.toLatin1() + "\"]}");
    EXPECT_EQ(resultOf(acks.pendingBatches()).value(), Acks::Names{upperA});

    // Earlier entries stay while their folders exist; deleted folders and unknown names drop out.
    ASSERT_TRUE(
        resultOf(acks.acknowledge({upperA.toLower(), QStringLiteral("0A1B2C3D-0000-4000-8000-0000000000FF")}))
            .ok());
    EXPECT_EQ(readFileBytes(file()), QByteArray("{\"schemaVersion\":1,\"batches\":[\"") + upperA.toLatin1() +
                                         "\",\"" + upperB.toLatin1() + "\"]}");
    QDir(root() + "/" + upperB).removeRecursively();
    // Acknowledging nothing new still rewrites the file, which is how B drops out once its folder
    // is gone.
    ASSERT_TRUE(resultOf(acks.acknowledge({})).ok());
    EXPECT_EQ(readFileBytes(file()),
              QByteArray("{\"schemaVersion\":1,\"batches\":[\"") + upperA.toLatin1() + "\"]}");
    EXPECT_TRUE(resultOf(acks.pendingBatches()).value().isEmpty());
}

TEST_F(RecoveryAcknowledgementsTest, TheFileIsReadWithinItsLimits) {
    Acks acks(root(), file());
    EXPECT_TRUE(resultOf(acks.acknowledged()).value().isEmpty()); // missing file

    // The lower case name and the swapped keys differ from what acknowledge() writes, so reading
    // must not depend on that exact form. The spaces added next bring the file to exactly
    // sizeLimit and keep it valid JSON.
    QByteArray exact = "{\"batches\":[\"" + upperA.toLower().toLatin1() + "\"],\"schemaVersion\":1}";
    exact.append(QByteArray(Acks::sizeLimit - exact.size(), ' '));
    struct Case {
        const char* name;
        QByteArray bytes;
        bool accepted;
    };
    std::vector<Case> cases = {
        {"exactly 1 MiB", exact, true},
        {"one byte more", exact + " ", false},
        {"version 2", "{\"schemaVersion\":2,\"batches\":[]}", false},
        {"non-UUID entry", "{\"schemaVersion\":1,\"batches\":[\"x\"]}", false},
        {"missing key", "{\"schemaVersion\":1}", false},
        {"not JSON", "nope", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeFileBytes(file(), c.bytes);
        auto read = resultOf(acks.acknowledged());
        EXPECT_EQ(read.ok(), c.accepted);
        if (c.accepted) {
            EXPECT_EQ(read.value(), Acks::Names{upperA});
        } else {
            EXPECT_EQ(read.error().code(), FileError::Code::fileReadCorruptFile);
            // A file that cannot be read also blocks acknowledge(), because writing a new list
            // would destroy the entries it could not merge.
            EXPECT_FALSE(resultOf(acks.acknowledge({})).ok());
            EXPECT_EQ(readFileBytes(file()), c.bytes);
        }
    }
}

} // namespace
