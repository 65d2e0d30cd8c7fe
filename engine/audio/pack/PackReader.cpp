/*
 * Reads a pack's notes from a folder, one after another on the calling thread, and calls done
 * before Read returns.
 */
#include "engine/audio/pack/PackReader.h"

#include "engine/audio/pack/PackAudioFile.h"

namespace clavis::audio {

void FolderPackReader::Read(std::vector<File> files, int, Done done) {
    std::vector<Note> notes;
    notes.reserve(files.size());
    for (File& file : files) {
        notes.push_back(ReadPackAudioFile(folder_ / file.path, std::move(file.clipName), file.path));
        // The failed note stays last in the list, carrying its error; the files after it are not
        // read.
        if (!notes.back()) break;
    }
    done(std::move(notes));
}

}  // namespace clavis::audio
