#!/bin/sh
# Makes the text-reader fixtures in lines/: the same five lines in every
# encoding, with and without byte-order mark, with each line terminator.
# Made with printf and iconv only, so they do not depend on our writer.
set -e
cd "$(dirname "$0")/lines"
for term in crlf lf cr lfcr; do
    case $term in
        crlf) t='\r\n' ;;
        lf) t='\n' ;;
        cr) t='\r' ;;
        lfcr) t='\n\r' ;;
    esac
    # Head, two data lines with non-ASCII text, one more, a footer; no
    # terminator after the last line.
    printf "Kopf${t}\303\251t\303\251;\342\202\254 5${t}zwei${t}drei${t}Fu\303\237" > utf8-$term.txt
    { printf '\357\273\277'; cat utf8-$term.txt; } > utf8bom-$term.txt
    iconv -f UTF-8 -t CP1252 utf8-$term.txt > ansi-$term.txt
    iconv -f UTF-8 -t UTF-16LE utf8-$term.txt > utf16le-$term.txt
    { printf '\377\376'; cat utf16le-$term.txt; } > utf16lebom-$term.txt
    iconv -f UTF-8 -t UTF-16BE utf8-$term.txt > utf16be-$term.txt
    { printf '\376\377'; cat utf16be-$term.txt; } > utf16bebom-$term.txt
done
