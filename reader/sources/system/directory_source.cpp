/*
 * Searches Active Directory and turns each object found into one or more rows. The connection's
 * ADSource picks a layout, which supplies both the search's object category and the attributes to
 * fetch. ReadActiveDirectory sets up the search, defines the reader's fields and runs it; the
 * search calls DirectoryHit for its hits, and that is where rows are put and the read may be
 * stopped. Users, groups and computers give a row per object, the two membership sources a row per
 * group and user pair.
 */
#include "reader/sources/system/directory_source.h"

#include <array>
#include <span>

#include "reader/data_reader.h"
#include "reader/reader_messages.h"
#include "reader/sources/system/system_messages.h"
#include "services/directory/ntads2.h"

namespace kestrava {
namespace msg = ReaderMessages;

namespace {

// The order is fixed by the numbers connections hold in ADSource, 0 to 4; moving an entry would
// change what an existing connection reads.
enum Source { kUsers, kGroups, kComputers, kGroupsOfUsers, kMembersOfGroups };

// The attributes serve as the search's fetch list and, in brackets, as the field names, so values
// and fields match by position.
struct Layout {
    QString category;
    QStringList attributes;
};

Layout LayoutOf(int source) {
    switch (source) {
        case kUsers:
            return {QStringLiteral("user"),
                    {"distinguishedName", "cn", "instanceType", "objectCategory", "objectClass",
                     "objectSid", "sAMAccountName", "title", "Name", "givenName",
                     "UserPrincipalName", "description", "mail", "physicaldeliveryofficename",
                     "telephoneNumber", "facsimileTelephoneNumber", "mobile", "company",
                     "department", "useraccountcontrol", "lastLogon", "pwdLastSet", "whenCreated",
                     "whenChanged"}};
        case kGroups:
            return {QStringLiteral("group"),
                    {"distinguishedName", "cn", "groupType", "instanceType", "objectCategory",
                     "objectClass", "objectSid", "sAMAccountName", "description", "whenCreated",
                     "whenChanged"}};
        case kComputers:
            return {QStringLiteral("computer"),
                    {"distinguishedName", "cn", "instanceType", "objectCategory", "objectClass",
                     "objectSid", "sAMAccountName", "description", "useraccountcontrol",
                     "operatingSystem", "lastLogon", "whenCreated", "whenChanged"}};
        case kGroupsOfUsers:
            // Only the name of the object is fetched here; DirectoryHit uses it to look up the
            // groups or members.
            return {QStringLiteral("user"), {"distinguishedName"}};
        case kMembersOfGroups:
            return {QStringLiteral("group"), {"distinguishedName"}};
        default:
            throw DirectoryError(SystemMessages::UnknownDirectorySource(source));
    }
}

// Indexes into a pair row, which must agree with the order of "[Group]" and "[User]" in
// DefineDirectoryFields.
enum PairField { kGroup, kUser };

QString WithoutProvider(const QString& path, const QString& provider) {
    return path.startsWith(provider, Qt::CaseInsensitive) ? path.mid(provider.size()) : path;
}

}  // namespace

void DefineDirectoryFields(TDataReader& reader) {
    const int source = reader.Connection().ADSource;
    QStringList names{QStringLiteral("[Group]"), QStringLiteral("[User]")};
    // The membership sources keep the two pair names, since their single attribute is only a
    // lookup key. An unknown number goes through LayoutOf and throws there.
    if (source != kGroupsOfUsers && source != kMembersOfGroups) {
        names.clear();
        for (const QString& attribute : LayoutOf(source).attributes) {
            names << QStringLiteral("[") + attribute + QStringLiteral("]");
        }
    }
    TFixedFields().Define(reader, names, QStringLiteral("STRING"));
}

void RegisterActiveDirectoryRowReader(TRowReaderRegistry& registry) {
    registry.Register(TRowReaderId::ActiveDirectory,
                      [] { return std::make_unique<TActiveDirectoryRowReader>(); });
}

TActiveDirectoryRowReader::TActiveDirectoryRowReader() : FNTADS2(std::make_unique<TNTADS2>()) {}

TActiveDirectoryRowReader::~TActiveDirectoryRowReader() = default;

void TActiveDirectoryRowReader::Disconnect(TDataReader&) { FNTADS2->Close(); }

void TActiveDirectoryRowReader::ReadActiveDirectory(TDataReader& reader) {
    const TReaderConnection& c = reader.Connection();
    TNTADS2& ads = *FNTADS2;
    // Done first, so that an unknown source number fails before the directory is asked for
    // anything.
    const Layout layout = LayoutOf(c.ADSource);
    reader.SetUpdateFrequency(20);
    if (ads.Info().Forest.isEmpty()) {
        // The server may have been out of reach when the component was made.
        ads.GetInfo();
        // Still empty after the second attempt means there is no forest to build the search path
        // from, so the component's last error is raised.
        if (ads.Info().Forest.isEmpty()) {
            throw DirectoryError(ads.LasterrorS());
        }
    }
    tSearch& search = ads.Search();
    search.SearchPath = ads.Provider + ads.Info().Forest;
    search.SearchSubs = true;
    // The mask counts only when it is switched on and not blank; otherwise the filter becomes
    // "CN=*" and matches objects of whatever name.
    const QString mask = c.ADUseMask && !c.ADMask.trimmed().isEmpty()
                             ? EscapeFilterValue(c.ADMask, true)
                             : QStringLiteral("*");
    search.SearchFilter = QStringLiteral("CN=") + mask;
    tLogon& logon = ads.Logon();
    // Without a user name both values are emptied, so that nothing stays in the component from an
    // earlier setting.
    logon.Logon = !c.UserName.trimmed().isEmpty();
    logon.Username = logon.Logon ? c.UserName : QString();
    logon.Password = logon.Logon ? c.Password : QString();

    reader.WriteToLog(msg::kInformation, SystemMessages::ReadingDirectory(c.ADSource));
    search.ObjectCatagory = layout.category;
    ads.Fields = layout.attributes;
    // The fields must exist before the first hit puts values into them.
    DefineDirectoryFields(reader);
    ads.OnSearch = [this, &reader](const QString&, std::int64_t, int, bool& abort) {
        DirectoryHit(reader, abort);
    };
    ads.OnWarning = [&reader](const QString& text) { reader.WriteToLog(msg::kWarning, text); };
    // The events point into this read; they go with it, however it ends.
    struct EventsReset {
        TNTADS2& ads;
        ~EventsReset() {
            ads.OnSearch = nullptr;
            ads.OnWarning = nullptr;
        }
    } reset{ads};
    reader.SetFirstRecordInFile();
    // The rows are produced inside this call, through the OnSearch handler set above.
    ads.ExecuteSearch(c.ADSource);
}

void TActiveDirectoryRowReader::DirectoryHit(TDataReader& reader, bool& abort) {
    const TReaderConnection& c = reader.Connection();
    TNTADS2& ads = *FNTADS2;
    // One record step of `values`; true when the read is to stop.
    auto step = [&](std::span<const QString> values) {
        FFields.Put(reader, values);
        // Set before the step, so that its progress report counts this row.
        reader.SetPosition(reader.CurRecNo() + 1);
        reader.ProcessRecord();
        // Cancelling is tested first, so a cancelled read does not also log that the record limit
        // was reached.
        if (reader.Cancel()) {
            abort = true;
        } else if (!c.ReadAllData && reader.CurRecNo() >= std::int64_t(c.NoOfRecordsToRead)) {
            reader.LogRecordLimit(c.NoOfRecordsToRead);
            abort = true;
        }
        // `abort` belongs to the search, so setting it ends the search as well as the loop over
        // pairs.
        return abort;
    };
    // The rows of one object and its groups or members: `listed` names the
    // field the list fills, `own` the one that holds the object.
    auto pairs = [&](PairField own, PairField listed, const QStringList& paths) {
        std::array<QString, 2> values;
        // The object stays in its own column for all of its rows; only the listed column changes
        // in the loop.
        values[own] = ads.Values.value(0);
        // An object without groups or members still gets one row, with the other column empty.
        if (paths.isEmpty()) {
            step(values);
            return;
        }
        for (const QString& path : paths) {
            values[listed] = WithoutProvider(path, ads.Provider);
            // Stopping inside the list makes the record limit hold even in the middle of one large
            // group.
            if (step(values)) {
                return;
            }
        }
    };
    switch (c.ADSource) {
        case kGroupsOfUsers:
            // The hit is a user and its groups are listed: a user in three groups gives three
            // rows. The next case is the reverse, with the group as the hit and its users listed.
            pairs(kUser, kGroup, ads.EnumUser(ads.Values.value(0)));
            break;
        case kMembersOfGroups:
            pairs(kGroup, kUser, ads.GetAllusers(ads.Values.value(0)));
            break;
        default: {
            // A value the search did not return is empty, not null.
            QStringList values = ads.Values;
            // Fills up to one value per field: 22 values for the 24 user attributes get two empty
            // texts.
            while (values.size() < ads.Fields.size()) {
                values << QString();
            }
            step(values);
        }
    }
}

}  // namespace kestrava
