#include "book/book_generate.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <queue>
#include <string>
#include <vector>

#include "base/file_system.h"
#include "base/files.h"
#include "board/make_move.h"
#include "board/setup.h"
#include "book/book.h"
#include "book/pgn_reader.h"
#include "core/output.h"
#include "core/settings.h"

namespace {

bool raw_less(const RawRecord &a, const RawRecord &b) { return book_key_less(a.key, b.key); }

// The fields go to fixed offsets 0, 4 and 8, so the file does not depend on how RawRecord is
// padded in memory; the filler bytes are zeroed to reach kRawRecordSize.
void encode_raw(unsigned char *p, const RawRecord &r) {
    write_u32(p, r.key.lo);
    write_u32(p + 4, r.key.hi);
    p[8] = r.info;
    p[9] = p[10] = p[11] = 0;
}

RawRecord decode_raw(const unsigned char *p) {
    return RawRecord{{read_u32(p), read_u32(p + 4)}, p[8]};
}

// The intermediate files of one run. Whatever happens, they are removed
// when the run ends.
class RawFiles {
public:
    ~RawFiles() { remove_all(); }

    // The name is recorded before the file exists, so a file left half-written by a failure is on
    // the list for removal too. The counter only rises, so a merged file never takes the name of
    // an earlier one.
    std::string next_name() {
        char name[64];
        std::snprintf(name, sizeof name, "VMZ_raw_%d.raw", counter++);
        names.push_back(name);
        return name;
    }
    std::vector<std::string> names;  // in creation order, including merged ones

    // Takes the file off the list first, so remove_all does not try to delete it again. The
    // argument must not refer to an element of names, because the erase would change that string
    // before it is used below.
    void remove(const std::string &name) {
        std::erase(names, name);
        if (std::remove(name.c_str()) != 0)
            tell_user_error("Error while deleting intermediate file(%s)", name.c_str());
    }

    void remove_all() {
        for (const std::string &name : names)
            if (std::remove(name.c_str()) != 0)
                tell_user_error("Error while deleting intermediate file(%s)", name.c_str());
        names.clear();
    }

private:
    int counter = 0;
};

bool write_raw_file(const std::string &name, std::vector<RawRecord> &records) {
    std::sort(records.begin(), records.end(), raw_less);
    std::FILE *file = std::fopen(name.c_str(), "wb");
    if (!file) {
        tell_user_error("Failed to open file %s", name.c_str());
        return false;
    }
    std::vector<unsigned char> bytes(records.size() * kRawRecordSize);
    for (std::size_t i = 0; i < records.size(); ++i)
        encode_raw(bytes.data() + i * kRawRecordSize, records[i]);
    bool ok = std::fwrite(bytes.data(), 1, bytes.size(), file) == bytes.size();
    // Buffered data may be written only at the close, so its result counts too. fclose stands
    // first in the expression so the file is closed even after a failed write.
    ok = (std::fclose(file) == 0) && ok;
    if (!ok)
        tell_user_error("Failed to write file %s", name.c_str());
    return ok;
}

// A raw file read in blocks during the merge.
struct RawSource {
    std::FILE *file = nullptr;
    std::vector<unsigned char> buffer;
    std::size_t count = 0, next = 0;
    bool failed = false;

    ~RawSource() {
        if (file)
            std::fclose(file);
    }
    bool open(const std::string &name) {
        file = std::fopen(name.c_str(), "rb");
        if (!file) {
            tell_user_error("Failed to open file %s", name.c_str());
            return false;
        }
        buffer.resize(std::size_t(kRawReadRecords) * kRawRecordSize);
        return true;
    }
    // False when the file is used up (or unreadable: failed is set).
    bool refill() {
        // The buffer is a whole number of records long, so a remainder means the file ends inside
        // a record, which counts as a failure like a stream error.
        const std::size_t got = std::fread(buffer.data(), 1, buffer.size(), file);
        if (std::ferror(file) || got % kRawRecordSize != 0)
            failed = true;
        count = got / kRawRecordSize;
        next = 0;
        return count > 0 && !failed;
    }
    RawRecord current() const { return decode_raw(buffer.data() + next * kRawRecordSize); }
};

// Merges the sorted raw files `names` in key order and hands every record
// to `sink` in that order. False after a read error (message sent).
template <class Sink>
bool merge_raw_files(const std::vector<std::string> &names, Sink &&sink) {
    std::vector<std::unique_ptr<RawSource>> sources;
    using Head = std::pair<RawRecord, std::size_t>;
    // priority_queue puts the largest element on top, so the comparison is reversed to bring the
    // smallest key there. The heap holds at most one record per source, and the index tells which
    // source to advance.
    auto later = [](const Head &a, const Head &b) { return raw_less(b.first, a.first); };
    std::priority_queue<Head, std::vector<Head>, decltype(later)> heap(later);
    log_line("calloc %s: %d*%d bytes", "raw read buffer", kRawReadRecords * int(names.size()),
             kRawRecordSize);
    for (std::size_t i = 0; i < names.size(); ++i) {
        sources.push_back(std::make_unique<RawSource>());
        RawSource &s = *sources.back();
        if (!s.open(names[i]))
            return false;
        if (s.refill())
            heap.push({s.current(), i});
        else if (s.failed)
            break;
    }
    while (!heap.empty()) {
        const auto [record, i] = heap.top();
        heap.pop();
        if (!sink(record))
            return false;
        RawSource &s = *sources[i];
        // A source's next record enters the heap only after its previous one has left; as each
        // file is sorted, nothing smaller can still follow. A source that is used up or fails is
        // not pushed again and drops out of the merge.
        if (++s.next < s.count || s.refill())
            heap.push({s.current(), i});
    }
    // A failed source looks like a finished one to the loop above, so failures are looked for
    // here. By then the sink may have taken records from the other files, so its output is usable
    // only when the result is true.
    for (std::size_t i = 0; i < names.size(); ++i)
        if (sources.size() <= i || sources[i]->failed) {
            tell_user_error("Failed to read file %s", names[i].c_str());
            return false;
        }
    return true;
}

// Merges groups of raw files into bigger raw files until at most
// kMaxMergeFiles are left, so the final merge needs bounded memory.
bool reduce_raw_files(RawFiles &raw, std::vector<std::string> &pending, int mergeFiles) {
    // At least 2, since merging one file into one would never shorten the list. Each round
    // replaces fanIn files by one: with 64, 200 files become 137, then 74, then 11.
    const std::size_t fanIn = std::size_t(std::max(2, mergeFiles));
    while (pending.size() > fanIn) {
        std::vector<std::string> group(pending.begin(), pending.begin() + long(fanIn));
        pending.erase(pending.begin(), pending.begin() + long(fanIn));
        const std::string name = raw.next_name();
        std::FILE *out = std::fopen(name.c_str(), "wb");
        if (!out) {
            tell_user_error("Failed to open file %s", name.c_str());
            return false;
        }
        std::vector<unsigned char> block;
        block.reserve(std::size_t(kRawReadRecords) * kRawRecordSize);
        bool ok = true;
        auto flush = [&] {
            ok = ok && std::fwrite(block.data(), 1, block.size(), out) == block.size();
            block.clear();
            return ok;
        };
        const bool merged = merge_raw_files(group, [&](const RawRecord &r) {
            unsigned char bytes[kRawRecordSize];
            encode_raw(bytes, r);
            block.insert(block.end(), bytes, bytes + kRawRecordSize);
            return block.size() < block.capacity() || flush();
        });
        flush();
        ok = (std::fclose(out) == 0) && ok;
        if (!merged)
            return false;
        if (!ok) {
            tell_user_error("Failed to write file %s", name.c_str());
            return false;
        }
        // The inputs are deleted only once the merged file is complete and closed, as it then
        // holds all their records.
        for (const std::string &done : group)
            raw.remove(done);
        pending.push_back(name);
    }
    return true;
}

// Counts the keys of the merged raw files and writes every key found at
// least kMinBookGames times to `bookFile` (already open).
bool write_book_entries(const std::vector<std::string> &names, std::FILE *bookFile,
                        uint64_t &written, uint64_t &different) {
    std::vector<unsigned char> out;
    log_line("calloc %s: %d*%d bytes", "book generation buffer", kBookWriteEntries,
             int(kBookEntrySize));
    out.reserve(std::size_t(kBookWriteEntries) * kBookEntrySize);
    bool ok = true;
    auto flush = [&] {
        ok = ok && std::fwrite(out.data(), 1, out.size(), bookFile) == out.size();
        out.clear();
        return ok;
    };
    BookEntry building{};
    bool have = false;
    auto close_entry = [&] {
        if (!have || building.games < kMinBookGames)
            return true;
        unsigned char bytes[kBookEntrySize];
        encode_entry(bytes, building);
        out.insert(out.end(), bytes, bytes + kBookEntrySize);
        ++written;
        return out.size() < out.capacity() || flush();
    };
    const bool merged = merge_raw_files(names, [&](const RawRecord &r) {
        if (have && r.key == building.key) {
            ++building.games;
            return true;
        }
        const bool fine = close_entry();
        building = BookEntry{r.key, 1, 0, 0, 0, 0};
        have = true;
        ++different;
        return fine;
    });
    if (!merged)
        return false;
    close_entry();
    flush();
    if (!ok)
        tell_user_error("Failed to write file %s.tmp", settings.bookName);
    return ok;
}

// Why games of the collection were not read, e.g. " (2 with a FEN or
// SetUp tag, 1 with fewer than three tag lines)"; empty when none was
// skipped.
std::string skipped_games_text(const PgnCounters &n) {
    if (n.setboard > 0 && n.fewTags > 0)
        return " (" + std::to_string(n.setboard) + " with a FEN or SetUp tag, " +
               std::to_string(n.fewTags) + " with fewer than three tag lines)";
    if (n.setboard > 0)
        return " (with a FEN or SetUp tag)";
    if (n.fewTags > 0)
        return " (with fewer than three tag lines)";
    return {};
}

// The end of a run that wrote no book: what was skipped tells the user
// why a collection that holds games gave none.
std::string skipped_games_note(const PgnCounters &n) {
    const int skipped = n.setboard + n.fewTags;
    if (skipped == 0)
        return {};
    return "; " + std::to_string(skipped) + (skipped == 1 ? " game" : " games") + " skipped" +
           skipped_games_text(n);
}

struct BookSummary {
    const PgnCounters &counters;
    uint64_t positions;
    uint64_t different;
    uint64_t written;
    const std::string &bookName;
    const std::string &backupName;
    bool backedUp;
};

void send_book_summary(const BookSummary &b) {
    const PgnCounters &n = b.counters;
    const int cutShort = n.comment + n.variant + n.garbage + n.illegal;
    send_line("Book summary:");
    if (cutShort > 0)
        send_line(
            "  games read: %d (%d ended early at a move or text that could not be read; "
            "their moves before it are used)",
            n.totalGames, cutShort);
    else
        send_line("  games read: %d", n.totalGames);
    send_line("  games skipped: %d%s", n.setboard + n.fewTags, skipped_games_text(n).c_str());
    send_line("  positions: %llu (%llu different)", static_cast<unsigned long long>(b.positions),
              static_cast<unsigned long long>(b.different));
    send_line("  entries written: %llu (moves played in at least %u games)",
              static_cast<unsigned long long>(b.written), kMinBookGames);
    if (b.backedUp)
        send_line("  book: %s (the previous one is kept as %s)", b.bookName.c_str(),
                  b.backupName.c_str());
    else
        send_line("  book: %s (there was no previous book)", b.bookName.c_str());
}

}  // namespace

// Class 0 is kept for unknown ratings, so known ones are clamped to 1 to 7. Elo 2450 against 2400
// gives (2450 - 1900) / 100 = 5 and (50 + 275) / 50 = 6; with result 1 the byte is 160 + 24 + 1 =
// 185.
uint8_t player_info(int elo, int opponent, int result) {
    int eloClass = 0, diffClass = 0;
    if (elo != 0)
        eloClass = std::clamp((elo - 1900) / 100, 1, 7);
    if (elo != 0 && opponent != 0)
        diffClass = std::clamp((elo - opponent + 275) / 50, 1, 7);
    return uint8_t(eloClass << 5 | diffClass << 2 | (result & 3));
}

int generate_book(const char *pgnName, const BookGenerationLimits &limits) {
    const std::size_t bufferRecords = std::size_t(std::max(1, limits.rawBufferRecords));
    RawFiles raw;
    PgnReader reader;
    // Without a collection the mode ends here, and the book stays as it is.
    if (!pgn_open(reader, pgnName))
        return kBookNotWritten;

    log_line("calloc %s: %d*%d bytes", "raw generation buffer", int(bufferRecords), kRawRecordSize);
    std::vector<RawRecord> buffer;
    buffer.reserve(bufferRecords);
    uint64_t rawEntries = 0;
    bool ok = true;
    while (ok && pgn_next_game(reader)) {
        const int r = reader.result;
        const uint8_t info[2] = {
            player_info(reader.whiteElo, reader.blackElo, r != 0 ? 4 - r : 0),
            player_info(reader.blackElo, reader.whiteElo, r),
        };
        setup_position(START_POSITION_EPD);
        for (int k = 1; k <= kBookPlies; ++k) {
            const Move move = pgn_next_move(reader);
            if (move == 0)
                break;
            make_move(position, move);
            // The side to move after an odd-numbered move is Black.
            buffer.push_back(RawRecord{book_key(), info[k & 1]});
            ++rawEntries;
            if (buffer.size() == bufferRecords) {
                ok = write_raw_file(raw.next_name(), buffer);
                buffer.clear();
                if (!ok)
                    break;
            }
        }
    }
    pgn_close(reader);
    if (!ok)
        return kBookNotWritten;
    // A book made of nothing would silently replace a good one, and being
    // newer than the shipped compact book it would never be expanded over.
    const std::string bookName = settings.bookName;
    if (reader.readFailed) {
        tell_user_error("Failed to read pgnfile: %s; %s is left as it was", pgnName,
                        bookName.c_str());
        return kBookNotWritten;
    }
    if (reader.counters.totalGames == 0) {
        tell_user_error("No games found in %s; %s is left as it was%s", pgnName, bookName.c_str(),
                        skipped_games_note(reader.counters).c_str());
        return kBookNotWritten;
    }

    send_line("raw_files %d, raw_entries %llu", int(raw.names.size()),
              static_cast<unsigned long long>(rawEntries));
    if (!buffer.empty() && !write_raw_file(raw.next_name(), buffer))
        return kBookNotWritten;
    std::vector<RawRecord>().swap(buffer);

    std::vector<std::string> pending = raw.names;
    if (!reduce_raw_files(raw, pending, limits.mergeFiles))
        return kBookNotWritten;

    uint64_t written = 0, different = 0;
    bool noEntries = false;
    // The book it replaces stays beside it: a run on the wrong collection
    // must not cost the user the book he had.
    const std::string backupName = bookName + kBookBackupSuffix;
    const bool hadBook = platform::file_exists(bookName.c_str());
    const ReplaceResult result = write_through_temporary(
        bookName.c_str(),
        [&](std::FILE *file) {
            if (!write_book_entries(pending, file, written, different))
                return false;
            noEntries = written == 0;
            return !noEntries;  // an empty book is not renamed into place
        },
        backupName.c_str());
    if (noEntries) {
        tell_user_error("No move occurs in %u of the %d games of %s; %s is left as it was%s",
                        kMinBookGames, reader.counters.totalGames, pgnName, bookName.c_str(),
                        skipped_games_note(reader.counters).c_str());
        return kBookNotWritten;
    }
    if (!result) {
        // A failed write of the entries has been reported where it happened.
        const std::string temporary = temporary_name(bookName.c_str());
        if (result.failedStep == ReplaceStep::Open)
            tell_user_error("Failed to open file %s", temporary.c_str());
        else if (result.failedStep == ReplaceStep::Finish)
            tell_user_error("Failed to write file %s", temporary.c_str());
        else if (result.failedStep == ReplaceStep::Backup)
            tell_user_error("Failed to write file %s; %s is left as it was", backupName.c_str(),
                            bookName.c_str());
        else if (result.failedStep == ReplaceStep::Rename)
            tell_user_error("Failed to write file %s", bookName.c_str());
        return kBookNotWritten;
    }
    log_line("book entries %llu", static_cast<unsigned long long>(written));
    send_book_summary(BookSummary{reader.counters, rawEntries, different, written, bookName,
                                  backupName, hadBook});
    return kBookWritten;
}
