/*
 * Prints the fields of one card, chosen by its position counted from 1. run() checks the text of N
 * before it touches the archive, then opens it, compares N with the card count and reads the card;
 * a step that fails returns at once, so the later ones can rely on it.
 */
#include "cli/Cli.h"

#include "archive/Archive.h"

namespace {

// Prints one card's 25 fields, one "Field: value" line each, as the editor would show them.
class Show : public cli::Command {
public:
    Show() : Command("show", "mostra i campi della scheda in posizione N") {
        description = QStringLiteral(
            "Mostra i 25 campi della scheda in posizione N dell'archivio, una riga \"Campo: "
            "valore\" per campo.");
        arguments = {
            {QStringLiteral("N"), QStringLiteral("la posizione della scheda nell'archivio, da 1")}};
    }

protected:
    int run(const QCommandLineParser &parser, cli::Context &ctx) const override {
        const QString text = parser.positionalArguments().constFirst();
        bool ok = false;
        // ok becomes false for text that is not a whole number or does not fit in 64 bits, so
        // "abc" and "2.5" are refused together with 0.
        const qint64 position = text.toLongLong(&ok);
        if (!ok || position < 1)
            return ctx.fail(
                QStringLiteral("N è la posizione di una scheda, 1 o più, non \"%1\"").arg(text));
        // Read only: a folder without an archive is an error, not a new empty file.
        Archive archive(ctx.folder, Archive::Mode::ReadOnly);
        if (!archive.open())
            return ctx.fail(cli::unreadableArchive(archive));
        // No value means the count could not be read. A count of 0 is a valid answer and ends in
        // the range error below, since position is at least 1.
        const auto count = archive.count();
        if (!count)
            return ctx.fail(cli::unreadableArchive(archive));
        if (position > *count)
            return ctx.fail(QStringLiteral("nessuna scheda in posizione %1 (l'archivio ne "
                                           "contiene %2)")
                                .arg(position)
                                .arg(*count));
        const auto card = archive.readCard(position);
        if (!card)
            return ctx.fail(cli::unreadableArchive(archive));
        for (int i = 0; i < kFieldCount; ++i)
            ctx.out << fieldSpec(i).name << ": " << card->fields[i] << "\n";
        return cli::kExitOk;
    }
};

const cli::Registration<Show> registration;

} // namespace
