// The error and message texts of bank 1, in both languages.
#include "bank1_harness.h"
#include "cpu6809/cpu.h"
#include "support/flat_memory.h"

namespace {

// One row for each number: name is the bank 1 symbol holding it, and the two texts are the exact
// bytes expected with LANG_MSG at 0 and at 1. Some literals are split, as in "D\x80" "finition",
// because a hex escape takes in every hex digit that follows and would swallow the f.
struct Text {
    const char* name;
    const char* french;
    const char* english;
};

// The font's accented codes: \x80 e acute, \x81 e grave, \x83 a grave, \x88 e circumflex.
const Text texts[] = {
    {"E_NEXT_WITHOUT_FOR", "NEXT sans FOR", "NEXT without FOR"},
    {"E_SYNTAX", "Erreur de syntaxe", "Syntax error"},
    {"E_RETURN_WITHOUT_GOSUB", "RETURN sans GOSUB", "RETURN without GOSUB"},
    {"E_OUT_OF_DATA", "Plus de DATA", "Out of DATA"},
    {"E_ILLEGAL_FUNCTION", "Appel de fonction ill\x80gal", "Illegal function call"},
    {"E_OVERFLOW", "D\x80passement de capacit\x80", "Overflow"},
    {"E_OUT_OF_MEMORY", "M\x80moire pleine", "Out of memory"},
    {"E_UNDEFINED_LINE", "Ligne inexistante", "Undefined line number"},
    {"E_SUBSCRIPT", "Indice hors limites", "Subscript out of range"},
    {"E_DUPLICATE_DEFINITION", "D\x80" "finition en double", "Duplicate definition"},
    {"E_DIVISION_BY_ZERO", "Division par z\x80ro", "Division by zero"},
    {"E_TYPE_MISMATCH", "Types incompatibles", "Type mismatch"},
    {"E_OUT_OF_STRING_SPACE", "Zone des textes pleine", "Out of string space"},
    {"E_STRING_TOO_LONG", "Texte trop long", "String too long"},
    {"E_STRING_TOO_COMPLEX", "Expression de texte trop complexe", "String formula too complex"},
    {"E_CANT_CONTINUE", "Impossible de continuer", "Can't continue"},
    {"E_UNDEFINED_FUNCTION", "Fonction non d\x80" "finie", "Undefined user function"},
    {"E_NO_RESUME", "RESUME absent", "No RESUME"},
    {"E_RESUME_WITHOUT_ERROR", "RESUME sans erreur", "RESUME without error"},
    {"E_LINE_TOO_LONG", "Ligne trop longue", "Line buffer overflow"},
    {"E_FOR_WITHOUT_NEXT", "FOR sans NEXT", "FOR without NEXT"},
    {"E_WHILE_WITHOUT_WEND", "WHILE sans WEND", "WHILE without WEND"},
    {"E_WEND_WITHOUT_WHILE", "WEND sans WHILE", "WEND without WHILE"},
    {"E_BAD_FILE_NUMBER", "Mauvais num\x80ro de fichier", "Bad file number"},
    {"E_FILE_NOT_FOUND", "Fichier introuvable", "File not found"},
    {"E_BAD_FILE_MODE", "Mauvais mode de fichier", "Bad file mode"},
    {"E_FILE_ALREADY_OPEN", "Fichier d\x80j\x83 ouvert", "File already open"},
    {"E_DEVICE_IO", "Erreur d'entr\x80" "e-sortie", "Device I/O error"},
    {"E_DISK_FULL", "Disque plein", "Disk full"},
    {"E_INPUT_PAST_END", "Lecture apr\x81s la fin", "Input past end"},
    {"E_BAD_FILE_NAME", "Mauvais nom de fichier", "Bad file name"},
    {"E_WRITE_PROTECTED", "Disque prot\x80g\x80 en \x80" "criture", "Disk write protected"},
    {"E_DISK_NOT_READY", "Disque non pr\x88t", "Disk not ready"},
    {"E_DOUBLE_PRECISION", "Double pr\x80" "cision absente", "Advanced feature"},
    {"MSG_OK", "Ok", "Ok"},
    {"MSG_BREAK", "Arr\x88t", "Break"},
    {"MSG_IN", " en ", " in "},
    {"MSG_REDO", "?Recommencez", "?Redo"},
    {"MSG_EXTRA", "?Surplus ignor\x80", "?Extra ignored"},
    {"MSG_BANNER", "KAVREL BASIC 1.0", "KAVREL BASIC 1.0"},
    {"MSG_BYTES_FREE", " octets libres", " bytes free"},
};

}  // namespace

using Messages = Bank1;

// All rows run on one SetUp, so memory carries over from call to call; the language is therefore
// written and the output emptied before each one.
TEST_F(Messages, EveryNumberHasItsTextInBothLanguages)
{
    for (const auto& t : texts) {
        for (int lang : {0, 1}) {
            flat_memory[sym("LANG_MSG")] = static_cast<uint8_t>(lang);
            take_output();
            // The number comes from the build's symbols, so a renumbered error is still checked
            // against its own text.
            const uint16_t number = sym(t.name);
            // A call that does not return stops the test here, since the output and registers
            // checked next would mean nothing. 0x5A5A is just a recognisable mark to find again in
            // X.
            ASSERT_TRUE(call(sym("B1_ERRMSG"), number, 0x5A5A));
            EXPECT_EQ(take_output(), lang ? t.english : t.french) << t.name;
            EXPECT_EQ(cpu.D, number) << "D kept";
            EXPECT_EQ(cpu.X, 0x5A5A) << "X kept";
        }
    }
}

// A number with no text must still print something and return normally, and the replacement text
// follows LANG_MSG like the others.
TEST_F(Messages, NumbersWithoutATextSaySo)
{
    // 0 and 255 are the ends of the one-byte range; the rest lie between them. A number listed
    // here that is later given a text has to leave this list.
    for (unsigned number : {0u, 12u, 21u, 99u, 200u, 255u}) {
        for (int lang : {0, 1}) {
            flat_memory[sym("LANG_MSG")] = static_cast<uint8_t>(lang);
            take_output();
            ASSERT_TRUE(call(sym("B1_ERRMSG"), static_cast<uint16_t>(number)));
            EXPECT_EQ(take_output(), lang ? "Unprintable error" : "Erreur inconnue") << number;
        }
    }
}

// call collects characters only when the processor traps at the kernel's character entry, so
// output sent to another address never reaches take_output.
TEST_F(Messages, TextsGoThroughOutvec)
{
    // OUTVEC pointing elsewhere (a file, the printer) gets the text, the screen nothing.
    const uint16_t device = 0x9000;
    // RTS is a real instruction, so the processor runs it without a trap and goes straight back to
    // the printing routine.
    flat_memory[device] = 0x39;  // RTS: a device that takes every character
    set_word(sym("OUTVEC"), device);
    take_output();
    ASSERT_TRUE(call(sym("B1_ERRMSG"), sym("E_SYNTAX")));
    // A routine that called the kernel entry directly, not through OUTVEC, would leave its text
    // here.
    EXPECT_EQ(take_output(), "");
}
