/*
 * Looks up the program's texts by number in the language of the settings. Each of the two tables
 * is one flat array, the French half first and the English half after it, so a text is found at
 * language times half size plus number. Both halves must therefore list the same messages in the
 * same order. The language is read on each lookup, so a change of setting shows in the next text
 * fetched. Unused numbers hold empty strings to keep the later ones in place.
 */
#include "shell/common/message_table.h"

#include <cstdio>

#include "kavrel_version.h"
#include "machine/machine_settings.h"

// Non-ASCII letters are Latin-1 bytes written as escapes; a string is split
// after an escape whenever a hexadecimal letter follows it. Message 2 is a
// format: the version, then the day of the build.
const std::array<const char*, 2 * messages_per_language> MessageTable = {
    // French
    "KAVREL - Emulateur TO9+ Thomson",
    "A propos de KAVREL",
    "Version %s, compil\xe9" "e le %s",
    "Auteurs : les d\xe9veloppeurs de KAVREL",
    "Documentation : README.md, MANUAL.md",
    " ",
    "",
    "",
    "",
    "",
    "Erreur",
    "Pas de cassette dans le lecteur",
    "Fin de cassette, rembobinage automatique",
    "Cassette prot\xe9g\xe9" "e en \xe9" "criture",
    "Disposition du clavier",
    "touche TO9+ \xe9mul\xe9" "e",
    "Appuyez sur une touche pour voir la ",
    "Cliquez sur l'image pour changer la correspondance.",
    "aucune",
    "kavrel.ini n'est pas \xe0 KAVREL : non sauv\xe9",
    "Raccourcis clavier :",
    "- ECHAP= initialisation programme",
    "- PAUSE= arr\xeat processeur 6809",
    " ",
    "Lire la documentation pour d'autres informations...",
    "",
    "Vitesse d'affichage",
    "Fran\xe7" "ais",
    "Vitesse processeur",
    "Param\xe8tres",
    "Clavier",
    "Manettes",
    "D\xe9sassemblage",
    "",
    "Emulation des manettes",
    "fonction \xe9mul\xe9" "e",
    "R\xe9tablir la disposition standard",
    "Sauver la disposition personnalis\xe9" "e",
    "R\xe9tablir les valeurs par d\xe9" "faut",
    "[d\xe9" "charger]",
    "[suite...]",
    "[retour au d\xe9" "but...]",
    "en lecture seule",
    "en lecture/\xe9" "criture",
    "D\xe9" "but",
    "Suite",
    "Emulation manettes prioritaire",
    "Emulation clavier prioritaire",
    "Manette de jeu :",
    "aucune",
    "Erreur SDL",
    "haut",
    "bas",
    "gauche",
    "droite",
    "ESPACE",
    "pav\xe9",
    "Erreur fatale : mode vid\xe9o non compatible",
    "Disquette refus\xe9" "e : ce fichier n'a pas la taille d'une disquette (vide pour \xea" "tre format\xe9, "
    "ou de 86 016 \xe0 1 310 720 octets en secteurs de 256)",
    "Cartouche refus\xe9" "e : ce fichier n'a pas l'en-t\xeate d'une cartouche m\xe9mo (dans ses 16 premiers Ko)",
    "",
    "",
    "",
    "",
    "Sauver un instantan\xe9",
    "Restaurer un instantan\xe9",
    "Instantan\xe9",
    "Instantan\xe9 enregistr\xe9 :",
    "L'instantan\xe9 n'a pas pu \xeatre \xe9" "crit",
    "L'instantan\xe9 n'a pas pu \xeatre lu",
    "Instantan\xe9 endommag\xe9 ou incomplet",
    "Instantan\xe9 d'une version plus r\xe9" "cente de KAVREL",
    "Instantan\xe9 pris avec un autre micrologiciel",
    "Introuvable, lecteur laiss\xe9 vide :",
    "Aucun instantan\xe9 dans le dossier snapshots",
    "Instantan\xe9 restaur\xe9 :",
    "",
    "",
    "",
    "",
    // English
    "KAVREL - Thomson TO9+ emulator",
    "About KAVREL",
    "Version %s, built on %s",
    "Authors : KAVREL developers",
    "Documentation : README.md, MANUAL.md",
    " ",
    "",
    "",
    "",
    "",
    "Error",
    "No tape currently loaded",
    "End of tape, automatic rewind",
    "Tape write error",
    "Keyboard layout",
    "emulated TO9+ key",
    "Press a key to show the ",
    "Click a button in the picture to make a change.",
    "none",
    "kavrel.ini is not KAVREL's: settings not saved",
    "Keyboard shortcuts :",
    "- ESC= reset TO9+ program",
    "- PAUSE= stop 6809 processor",
    " ",
    "Please check the documentation for more information.",
    "",
    "Display speed",
    "English",
    "Processor speed",
    "Settings",
    "Keyboard",
    "Joysticks",
    "Disassembly",
    "",
    "Joystick emulation",
    "emulated function",
    "Restore standard layout",
    "Save customized layout",
    "Restore default values",
    "[unload]",
    "[next...]",
    "[back to first...]",
    "read only",
    "read/write",
    "First",
    "Next",
    "Joystick emulation has priority",
    "Keyboard emulation has priority",
    "Game controller:",
    "none",
    "SDL error",
    "up",
    "down",
    "left",
    "right",
    "SPACE",
    "pad",
    "Fatal error: video mode not supported",
    "Disk refused: this file does not have a disk's size (empty, to be formatted, or 86,016 to 1,310,720 bytes "
    "in 256-byte sectors)",
    "Cartridge refused: this file has no memo cartridge header (in its first 16 KB)",
    "",
    "",
    "",
    "",
    "Save snapshot",
    "Restore snapshot",
    "Snapshot",
    "Snapshot saved:",
    "The snapshot could not be written",
    "The snapshot could not be read",
    "The snapshot is damaged or incomplete",
    "The snapshot comes from a newer KAVREL",
    "The snapshot was taken with other firmware",
    "Not found, drive left empty:",
    "No snapshot in the snapshots folder",
    "Snapshot restored:",
    "",
    "",
    "",
    "",
};

// Builds the version line of the about box in the current language. The format comes from the
// table, so its French and English versions must both take two strings, the version first and the
// date second.
std::string about_version_line()
{
    // `snprintf` cuts a longer line to 127 characters and still ends it with a zero.
    char line[128];
    std::snprintf(line, sizeof line, message(msg_about_version), kavrel_version, kavrel_build_date);
    // The return type copies the text into a string, so the local buffer does not outlive its use.
    return line;
}

// The pointer leads to a string literal: it stays valid for the whole run and must not be freed or
// written to. A pointer kept across a language change still shows the old language. The bytes are
// Latin-1, not UTF-8.
const char* message(int n)
{
    // An unknown number gives an empty text, never null. Without the upper check, message 80 in
    // French would return the English title, and in English it would read past the end of the
    // table.
    if (n < 0 || n >= messages_per_language)
        return "";
    // A language value other than 0 or 1 (a damaged settings file) reads French.
    const int language = settings.language == 1 ? 1 : 0;
    // Each half has 80 entries, so message 10 is entry 10 in French ("Erreur") and 80 + 10 = 90 in
    // English ("Error"). An entry added to or dropped from the French half alone would shift every
    // English text after it.
    return MessageTable[language * messages_per_language + n];
}

// These texts have their own numbering: 0 is the reset label here but the program title in
// `MessageTable`. The array size is fixed, so too many entries fail to compile, while too few
// leave null pointers at the end.
const std::array<const char*, 2 * page_message_count> page_message_table = {
    // French
    "R\xe9initialiser",
    "Charger un fichier...",
    "T\xe9l\xe9" "charger",
    "Retirer",
    "Exemples",
    "Dans ce navigateur",
    "Son coup\xe9 : cliquez ou tapez une touche pour l'entendre",
    "Pause : une touche pour continuer",
    "prot\xe9g\xe9",
    "Caract\xe8res que le clavier TO9+ ne tape pas :",
    // English
    "Reset",
    "Load a file...",
    "Download",
    "Remove",
    "Samples",
    "In this browser",
    "Sound off: click or press a key to hear it",
    "Paused: press a key to go on",
    "protected",
    "Characters the TO9+ keyboard cannot type:",
};

// Works as `message` does, on the page table: the same Latin-1 bytes and the same lifetime of the
// returned pointer.
const char* page_message(int n)
{
    // The check is against this table's own count, so a number meant for `message` may come back
    // empty or as an unrelated text.
    if (n < 0 || n >= page_message_count)
        return "";
    // The value is a multiplier in the index below, so it has to be 0 or 1; a setting of 7 used
    // directly would point far outside the table.
    const int language = settings.language == 1 ? 1 : 0;
    // With ten texts per language, number 3 in English is entry 10 + 3 = 13, "Remove".
    return page_message_table[static_cast<std::size_t>(language * page_message_count + n)];
}
