/* Morvexil: exact win/draw/loss answers from ZTV endgame tables.
 *
 * The engine links this library (libmorvexil.so, on Windows morvexil.dll)
 * at load time and calls these functions.
 * All arguments are plain 32-bit integers and pointers; nothing returned
 * needs to be freed. Usable from C and C++.
 *
 * Threads: the calls are not reentrant. initializeZtv and probeZTV take
 * one lock, so probes from several threads are safe but run one at a time;
 * the two summaries and sprintEPD take none and must not run while another
 * thread initialises or probes, and each summary's text is shared by all
 * callers.
 */
#ifndef MORVEXIL_H
#define MORVEXIL_H

#include <stdint.h>

#if defined(_WIN32) && defined(MORVEXIL_BUILDING)
#define MORVEXIL_API __declspec(dllexport)
#elif defined(_WIN32)
#define MORVEXIL_API __declspec(dllimport)
#else
#define MORVEXIL_API __attribute__((visibility("default")))
#endif
/* The C calling convention, spelled out where a system has several. */
#if defined(_WIN32)
#define MORVEXIL_CALL __cdecl
#else
#define MORVEXIL_CALL
#endif

#ifdef __cplusplus
extern "C" {
#endif

/* Piece codes of the probe lists; 12 ends a list. */
enum {
    ZTV_WHITE_KING = 0,
    ZTV_WHITE_PAWN,
    ZTV_WHITE_KNIGHT,
    ZTV_WHITE_BISHOP,
    ZTV_WHITE_ROOK,
    ZTV_WHITE_QUEEN,
    ZTV_BLACK_KING,
    ZTV_BLACK_PAWN,
    ZTV_BLACK_KNIGHT,
    ZTV_BLACK_BISHOP,
    ZTV_BLACK_ROOK,
    ZTV_BLACK_QUEEN,
    ZTV_END_OF_LIST = 12
};

/* Result codes of probeZTV (colour-absolute). */
enum {
    ZTV_BLACK_WINS = 0,
    ZTV_WHITE_WINS = 1,
    ZTV_DRAW = 2,
    ZTV_BLACK_WINS_UNVERIFIED = 3,
    ZTV_WHITE_WINS_UNVERIFIED = 4,
    ZTV_DRAW_UNVERIFIED = 5,
    ZTV_NO_TABLE = 7,
    ZTV_ILLEGAL = 8,
    ZTV_BAD_ARGUMENTS = 9,
    ZTV_INTERNAL_ERROR = 10
};

/* Catalogues the *.ztv files of the directories in dirList (separated by
 * white space or ';'); returns the largest number of men of any table
 * found, 0 when none. */
MORVEXIL_API int32_t MORVEXIL_CALL initializeZtv(const char *dirList, int32_t verbose,
                                                 int32_t ramMegabytes, int32_t loadAll);

/* Probes one position: pieces[] and squares[] describe the men, the list
 * ending at the first 12 in pieces[]; epSquare is 64 when there is no
 * en-passant capture. Returns one of the result codes above. */
MORVEXIL_API int32_t MORVEXIL_CALL probeZTV(const int32_t *pieces, const int32_t *squares,
                                            int32_t epSquare, int32_t blackToMove,
                                            int32_t cacheOnly);

/* Statistics reports, in a buffer the library owns and overwrites on the
 * next call of either function. The table report (makeZtvSummary) also
 * names every file or table the catalogue left out, one line each:
 * "<file name> dropped: <reason>" (a damaged header, or a table that
 * differs from its folder's MANIFEST.sha256), and every folder whose
 * tables are used without such a check, or table its manifest does not
 * list: "<folder or file name> unchecked: <reason>". */
#define ZTV_DROPPED_TABLE_MARK " dropped: "
#define ZTV_UNCHECKED_TABLES_MARK " unchecked: "
MORVEXIL_API const char *MORVEXIL_CALL makeProbeSummary(void);
MORVEXIL_API const char *MORVEXIL_CALL makeZtvSummary(void);

/* Writes the EPD text of the position's canonical form into buf and
 * returns its length (the terminating NUL not counted). buf must hold
 * ZTV_EPD_BUFFER_SIZE bytes: the longest text (a man on every other
 * square, an en-passant square) is 79 characters and the NUL. An empty
 * text (length 0) answers lists it cannot show. */
#define ZTV_EPD_BUFFER_SIZE 80
MORVEXIL_API int32_t MORVEXIL_CALL sprintEPD(char *buf, const int32_t *pieces,
                                             const int32_t *squares, int32_t epSquare,
                                             int32_t blackToMove);

#ifdef __cplusplus
}
#endif

#endif /* MORVEXIL_H */
