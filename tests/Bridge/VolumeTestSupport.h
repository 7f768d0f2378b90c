#pragma once

// Shared pieces of the volume tests: private files in a temporary folder, the sentence a piece
// of backend work ends with, and the validation of bytes held in memory.

#include "Bridge/BackendFrame.h"
#include "Bridge/Image.h"
#include "Bridge/VolumeValidation.h"
#include "TemporaryFolder.h"
#include "VolumeBuilders.h"

#include <QCryptographicHash>
#include <QString>
#include <QUrl>

#include <gtest/gtest.h>

#include <ostream>

// Failures show the sentences as text.
inline void PrintTo(const QString& text, std::ostream* out) {
    *out << '"' << text.toStdString() << '"';
}

namespace volumes {

// The sentence `work` fails with; the empty text (and a test failure) when it succeeds.
template <typename Work> QString failureOf(Work&& work) {
    YarrowDiskImageEditorError error;
    const auto done = yarrow::perform(&error, std::forward<Work>(work));
    EXPECT_FALSE(done) << "expected a refusal";
    return error.localizedDescription;
}

inline QString os9Failure(const Bytes& bytes) {
    return failureOf([&] {
        yarrow::Image image;
        image.bytes = bytes;
        yarrow::validateOS9(image);
    });
}

inline QString decbFailure(const Bytes& bytes) {
    return failureOf([&] {
        yarrow::Image image;
        image.bytes = bytes;
        yarrow::validateDECB(image);
    });
}

inline yarrow::Image validOS9(const Bytes& bytes) {
    yarrow::Image image;
    image.bytes = bytes;
    yarrow::validateOS9(image);
    return image;
}

inline yarrow::Image validDECB(const Bytes& bytes) {
    yarrow::Image image;
    image.bytes = bytes;
    yarrow::validateDECB(image);
    return image;
}

inline Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts)
        all.insert(all.end(), part.begin(), part.end());
    return all;
}

// A test with a private folder for working images and volume files.
class VolumeFilesTest : public ::testing::Test {
  protected:
    QUrl write(const std::string& name, const Bytes& bytes) const {
        return QUrl::fromLocalFile(QString::fromStdString(folder.write(name, bytes)));
    }
    QUrl url(const std::string& name) const {
        return QUrl::fromLocalFile(QString::fromStdString(folder.file(name)));
    }
    Bytes read(const std::string& name) const { return TemporaryFolder::read(folder.file(name)); }
    QByteArray hash(const std::string& name) const {
        const Bytes bytes = read(name);
        return QCryptographicHash::hash(QByteArrayView(bytes.data(), qsizetype(bytes.size())),
                                        QCryptographicHash::Sha256);
    }

    TemporaryFolder folder;
};

} // namespace volumes
