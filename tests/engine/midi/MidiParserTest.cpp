/*
 * Checks how a MIDI byte stream turns into events, using tables of hex input and expected text.
 * Each row runs twice: once byte by byte through MidiParser, and once through MidiDeviceInput and
 * the main-thread queue, split in two at each possible place. Both ways must give the same events,
 * so parser state has to carry over between reads. Warnings about oversized SysEx are counted in
 * the first run alone. Two further tests drive the parser directly, for Reset and for the smallest
 * size bound.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "engine/core/MainThreadQueue.h"
#include "engine/midi/MidiDeviceInput.h"
#include "engine/midi/MidiParser.h"
#include "engine/midi/backends/virtual/VirtualMidiBackend.h"
#include "tests/engine/midi/MidiTestText.h"

namespace clavis::midi {
namespace {

// The last two fields have defaults, so rows that are not about the SysEx bound leave them out.
// The text pointers are borrowed and must stay valid until the tests have run.
struct ParserCase {
    const char* name;
    const char* bytes;  // hex
    std::vector<std::string> expected;
    size_t maxSysExBytes = MidiParser::kDefaultMaxSysExBytes;
    int expectedWarnings = 0;
};

std::vector<uint8_t> Bytes(const char* hex) {
    auto bytes = VirtualMidiBackend::ParseHex(hex);
    EXPECT_TRUE(bytes.Ok()) << bytes.Message();
    return bytes.Ok() ? *bytes : std::vector<uint8_t>{};
}

// Adds to *warnings without clearing it, so the caller starts it at zero. A byte can produce a
// warning, a message or neither.
std::vector<std::string> ParseAll(const std::vector<uint8_t>& bytes, size_t maxSysEx, int* warnings) {
    MidiParser parser(maxSysEx);
    std::vector<std::string> out;
    for (uint8_t byte : bytes) {
        MidiParser::Output output = parser.Push(byte);
        if (output.sysExTooLong) ++*warnings;
        if (output.message) out.push_back(Describe(*output.message));
    }
    return out;
}

// The same bytes through a device input in two reads, split at `at`, and the
// main-thread queue: what a backend does with bytes that arrive in pieces.
std::vector<std::string> ParseInTwoReads(const std::vector<uint8_t>& bytes, size_t at, size_t maxSysEx) {
    // Delivery happens in RunPending on this same thread, so out is complete when it returns.
    MainThreadQueue queue;
    std::vector<std::string> out;
    auto target = std::make_shared<const MidiEventPoster::Target>(
        [&](const MidiEvent& event) { out.push_back(Describe(event)); });
    MidiDeviceInput input("dev", 0, MidiEventPoster(queue, target), maxSysEx);
    std::span<const uint8_t> all(bytes);
    input.Push(all.first(at), {});
    input.Push(all.subspan(at), {});
    queue.RunPending();
    return out;
}

// Leaves out the closing F7, so a caller can end the message or cut it short: SysExOf(2) is "F0 00
// 01". The modulo keeps data bytes below 80, where status bytes begin.
std::string SysExOf(int dataBytes) {
    std::string hex = "F0";
    for (int i = 0; i < dataBytes; ++i) {
        // Room for a space, two hex digits and the terminating zero.
        char byte[4];
        std::snprintf(byte, sizeof byte, " %02X", i % 128);
        hex += byte;
    }
    return hex;
}

class MidiParserTable : public testing::TestWithParam<ParserCase> {};

TEST_P(MidiParserTable, ProducesTheExpectedEvents) {
    const ParserCase& c = GetParam();
    std::vector<uint8_t> bytes = Bytes(c.bytes);
    int warnings = 0;
    EXPECT_EQ(ParseAll(bytes, c.maxSysExBytes, &warnings), c.expected);
    EXPECT_EQ(warnings, c.expectedWarnings);
}

TEST_P(MidiParserTable, GivesTheSameEventsWhenTheBytesArriveInTwoReads) {
    const ParserCase& c = GetParam();
    std::vector<uint8_t> bytes = Bytes(c.bytes);
    // Runs up to and including the size, so an empty first read and an empty second read are both
    // tried. Three bytes give four splits.
    for (size_t at = 0; at <= bytes.size(); ++at) {
        SCOPED_TRACE("split after byte " + std::to_string(at));
        EXPECT_EQ(ParseInTwoReads(bytes, at, c.maxSysExBytes), c.expected);
    }
}

std::string CaseName(const testing::TestParamInfo<ParserCase>& info) { return info.param.name; }

// Two-byte values arrive low seven bits first: E0 01 00 is 1, while E0 00 01 is 128. In the song
// position row, 10 02 gives 16 + 2 * 128 = 272.
const ParserCase kEveryMessageKind[] = {
    {"NoteOn", "90 3C 64", {"NoteOn 0 60 100"}},
    {"NoteOff", "80 3C 40", {"NoteOff 0 60 64"}},
    {"NoteOnVelocityZeroIsNoteOff", "9F 48 00", {"NoteOff 15 72 0"}},
    {"PolyphonicAftertouch", "A2 3C 50", {"PolyphonicAftertouch 2 60 80"}},
    {"ControlChange", "B0 07 64", {"ControlChange 0 7 100"}},
    {"ProgramChange", "C5 0A", {"ProgramChange 5 10"}},
    {"ChannelAftertouch", "D1 40", {"ChannelAftertouch 1 64"}},
    {"PitchWheelCentre", "E0 00 40", {"PitchWheel 0 8192"}},
    {"PitchWheelBottom", "E0 00 00", {"PitchWheel 0 0"}},
    {"PitchWheelTop", "E3 7F 7F", {"PitchWheel 3 16383"}},
    {"PitchWheelLeastSignificantFirst", "E0 01 00 E0 00 01", {"PitchWheel 0 1", "PitchWheel 0 128"}},
    {"SystemExclusive", "F0 7E 7F 06 01 F7", {"SystemExclusive F0 7E 7F 06 01 F7"}},
    {"EmptySystemExclusive", "F0 F7", {"SystemExclusive F0 F7"}},
    {"TimeCodeQuarterFrame", "F1 35", {"TimeCodeQuarterFrame 53"}},
    {"SongPositionPointer", "F2 10 02", {"SongPositionPointer 272"}},
    {"SongSelect", "F3 05", {"SongSelect 5"}},
    {"TuneRequest", "F6", {"TuneRequest"}},
    {"UndefinedSystemCommonAsSingleBytes", "F4 F5", {"SingleByte F4", "SingleByte F5"}},
    {"RealTimeMessages", "F8 FA FB FC FE FF",
     {"TimingClock", "Start", "Continue", "Stop", "ActiveSensing", "Reset"}},
    {"UndefinedRealTimeAsSingleBytes", "F9 FD", {"SingleByte F9", "SingleByte FD"}},
};
INSTANTIATE_TEST_SUITE_P(EveryMessageKind, MidiParserTable, testing::ValuesIn(kEveryMessageKind), CaseName);

// Data bytes that follow a complete channel message reuse its status. Real-time bytes leave that
// status alone, whereas system common and SysEx messages cancel it, so the 3E 64 after F6 or F7
// yields nothing.
const ParserCase kRunningStatus[] = {
    {"NotesUnderOneStatus", "90 3C 64 3E 64 40 01", {"NoteOn 0 60 100", "NoteOn 0 62 100", "NoteOn 0 64 1"}},
    {"ReleaseByVelocityZero", "90 3C 7F 3C 00", {"NoteOn 0 60 127", "NoteOff 0 60 0"}},
    {"ReleasesOfAChordByVelocityZero", "93 30 40 34 41 30 00 34 00 37 01",
     {"NoteOn 3 48 64", "NoteOn 3 52 65", "NoteOff 3 48 0", "NoteOff 3 52 0", "NoteOn 3 55 1"}},
    {"VelocityZeroAfterRealTime", "90 3C 7F 3C F8 00", {"NoteOn 0 60 127", "TimingClock", "NoteOff 0 60 0"}},
    {"OneDataByteMessages", "C0 01 02 03", {"ProgramChange 0 1", "ProgramChange 0 2", "ProgramChange 0 3"}},
    {"PitchWheel", "E0 00 40 7F 7F", {"PitchWheel 0 8192", "PitchWheel 0 16383"}},
    {"SurvivesRealTime", "90 3C 64 F8 3E 64", {"NoteOn 0 60 100", "TimingClock", "NoteOn 0 62 100"}},
    {"ReplacedByANewStatus", "90 3C 64 80 3C 00 3E 00", {"NoteOn 0 60 100", "NoteOff 0 60 0", "NoteOff 0 62 0"}},
    {"CancelledBySystemCommon", "90 3C 64 F6 3E 64", {"NoteOn 0 60 100", "TuneRequest"}},
    {"CancelledBySystemExclusive", "90 3C 64 F0 01 F7 3E 64", {"NoteOn 0 60 100", "SystemExclusive F0 01 F7"}},
    {"NotKeptBySystemCommonWithData", "F3 05 06", {"SongSelect 5"}},
};
INSTANTIATE_TEST_SUITE_P(RunningStatus, MidiParserTable, testing::ValuesIn(kRunningStatus), CaseName);

// A real-time byte is complete in itself, so its event comes out before the message it interrupts.
// That message then continues where it stopped. Even FF, reported as Reset, does not clear the
// parser: F0 FF F7 still gives an empty SysEx.
const ParserCase kRealTimeInside[] = {
    {"BeforeTheFirstDataByte", "90 F8 3C 64", {"TimingClock", "NoteOn 0 60 100"}},
    {"BetweenDataBytes", "90 3C FE 64", {"ActiveSensing", "NoteOn 0 60 100"}},
    {"InsidePitchWheel", "E0 00 FA 40", {"Start", "PitchWheel 0 8192"}},
    {"UndefinedInsideANote", "90 3C F9 64", {"SingleByte F9", "NoteOn 0 60 100"}},
    {"InsideSystemExclusive", "F0 01 F8 02 F7", {"TimingClock", "SystemExclusive F0 01 02 F7"}},
    {"ResetInsideSystemExclusive", "F0 FF F7", {"Reset", "SystemExclusive F0 F7"}},
    {"InsideSongPosition", "F2 10 FC 02", {"Stop", "SongPositionPointer 272"}},
};
INSTANTIATE_TEST_SUITE_P(RealTimeInside, MidiParserTable, testing::ValuesIn(kRealTimeInside), CaseName);

// A new status byte discards the unfinished message and starts its own. After F6 the old note
// status is gone too, so 3C 64 yields no event.
const ParserCase kStatusMidMessage[] = {
    {"NoteCutByNote", "90 3C 80 3C 40", {"NoteOff 0 60 64"}},
    {"ControlCutByProgram", "B0 07 C0 05", {"ProgramChange 0 5"}},
    {"NoteCutBySongSelect", "90 3C F3 01", {"SongSelect 1"}},
    {"NoteCutByTuneRequestLeavesNoRunningStatus", "90 3C F6 3C 64", {"TuneRequest"}},
    {"SongPositionCutByNote", "F2 10 90 3C 64", {"NoteOn 0 60 100"}},
    {"NoteCutBySystemExclusive", "90 3C F0 01 F7", {"SystemExclusive F0 01 F7"}},
};
INSTANTIATE_TEST_SUITE_P(StatusByteMidMessage, MidiParserTable, testing::ValuesIn(kStatusMidMessage), CaseName);

// A SysEx cut off before F7 yields no event and no warning, and the byte that cut it is still
// handled. After F4, the leftover 02 and F7 are ignored.
const ParserCase kTruncatedSysEx[] = {
    {"CutByANoteWhichStillPlays", "F0 01 02 90 3C 64", {"NoteOn 0 60 100"}},
    {"CutByANewSystemExclusive", "F0 01 02 F0 03 F7", {"SystemExclusive F0 03 F7"}},
    {"CutByTuneRequest", "F0 01 F6", {"TuneRequest"}},
    {"CutByUndefinedStatus", "F0 01 F4 02 F7", {"SingleByte F4"}},
    {"NeverFinished", "F0 01 02 03", {}},
};
INSTANTIATE_TEST_SUITE_P(TruncatedSysEx, MidiParserTable, testing::ValuesIn(kTruncatedSysEx), CaseName);

// With a bound of 8 bytes: F0, six data bytes and F7 just fit.
const std::string kSysEx6 = SysExOf(6) + " F7";
// Seven data bytes with F0 and F7 make nine, one more than the bound of 8.
const std::string kSysEx7 = SysExOf(7) + " F7";
const std::string kSysEx40 = SysExOf(40) + " F7";
const std::string kSysEx40Cut = SysExOf(40) + " 90 3C 64";
// Dropping the first three characters of the second part removes its "F0 ". The result is one
// SysEx of 40 data bytes with a clock in the middle, after the bound has been passed.
const std::string kSysEx40Clock = SysExOf(20) + " F8 " + SysExOf(20).substr(3) + " F7";
const std::string kTwoLong = kSysEx40 + " " + kSysEx7;
const std::string kLongThenShort = kSysEx40 + " F0 01 F7 90 3C 64";
// The rows hold pointers into the strings above, which must therefore be defined first and live as
// long as the table. A message over the bound gives one warning however long it runs, and its
// bytes are dropped up to the next status that ends it.
const ParserCase kOversizedSysEx[] = {
    {"ExactlyAtTheBound", kSysEx6.c_str(), {"SystemExclusive F0 00 01 02 03 04 05 F7"}, 8, 0},
    {"OneByteOverIsDropped", kSysEx7.c_str(), {}, 8, 1},
    {"FarOverWarnsOnce", kSysEx40.c_str(), {}, 8, 1},
    {"CutShortAfterOverflow", kSysEx40Cut.c_str(), {"NoteOn 0 60 100"}, 8, 1},
    {"RealTimeStillDelivered", kSysEx40Clock.c_str(), {"TimingClock"}, 8, 1},
    {"EachOversizedMessageWarns", kTwoLong.c_str(), {}, 8, 2},
    {"ParsingGoesOnAfterwards", kLongThenShort.c_str(), {"SystemExclusive F0 01 F7", "NoteOn 0 60 100"}, 8, 1},
};
INSTANTIATE_TEST_SUITE_P(OversizedSysEx, MidiParserTable, testing::ValuesIn(kOversizedSysEx), CaseName);

// Data bytes with no status to belong to are dropped without an event, and so is an F7 with no
// SysEx open. A finished SysEx or song position leaves no status behind for later data bytes to
// reuse.
const ParserCase kStrayDataBytes[] = {
    {"BeforeAnyStatus", "3C 64", {}},
    {"BeforeANote", "3C 90 3C 64", {"NoteOn 0 60 100"}},
    {"StrayEndOfExclusive", "F7 3C", {}},
    {"AfterTuneRequest", "F6 40", {"TuneRequest"}},
    {"AfterUndefinedStatus", "F5 40 40", {"SingleByte F5"}},
    {"AfterSystemExclusive", "F0 01 F7 05", {"SystemExclusive F0 01 F7"}},
    {"ExtraDataAfterSongPosition", "F2 10 02 03", {"SongPositionPointer 272"}},
};
INSTANTIATE_TEST_SUITE_P(StrayDataBytes, MidiParserTable, testing::ValuesIn(kStrayDataBytes), CaseName);

TEST(MidiParser, ResetForgetsRunningStatusAndThePartialMessage) {
    MidiParser parser;
    parser.Push(0x90);
    parser.Push(0x3C);
    parser.Reset();
    // Without Reset this byte would complete NoteOn 0 60 100. The next two would then form another
    // note under running status, so they check that the status is forgotten as well.
    EXPECT_FALSE(parser.Push(0x64).message);
    EXPECT_FALSE(parser.Push(0x3C).message);
    EXPECT_FALSE(parser.Push(0x64).message);
}

TEST(MidiParser, TheBoundIsTheWholeMessageIncludingItsFramingBytes) {
    // The smallest bound still carries an empty SysEx.
    MidiParser parser(2);
    parser.Push(0xF0);
    auto output = parser.Push(0xF7);
    ASSERT_TRUE(output.message);
    EXPECT_EQ(output.message->bytes.size(), 2u);
    parser.Push(0xF0);
    // F0 01 is itself just two bytes, but the closing F7 would make three. The excess is reported
    // at the first data byte that leaves no room for the end, not at F7.
    EXPECT_TRUE(parser.Push(0x01).sysExTooLong);
    EXPECT_FALSE(parser.Push(0xF7).message);
}

}  // namespace
}  // namespace clavis::midi
