// The C libraries that only some tools use (libzip and the bzip2 it pulls in for ZIP files,
// OpenSSL's libcrypto for signed invoices and the backups' sums, libical for the calendar
// file) are not linked into the programs: linking them made every start pay for loading and
// initialising them. Their functions are defined here instead, each a thin door that loads
// the library on the first call of any of its functions (dlopen, once, from the system's
// library folders by its exact soname) and goes on to the library's own function. The code
// that uses them includes the libraries' own headers and calls them as always; the compiler
// holds every door to the header's declaration.
//
// A function of these libraries called for the first time elsewhere in the program needs
// its line below (the link fails until it has one).
#include <libical/ical.h>
#include <openssl/asn1.h>
#include <openssl/bio.h>
#include <openssl/cms.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/objects.h>
#include <zip.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <dlfcn.h>
#include <mutex>

namespace {

struct Library {
    const char *soname;
    std::once_flag once{};
    void *handle = nullptr;
};

Library zipLibrary{CARTUVIA_SONAME_ZIP};
Library cryptoLibrary{CARTUVIA_SONAME_CRYPTO};
Library icalLibrary{CARTUVIA_SONAME_ICAL};

// A library that the package depends on and that is missing is a broken installation: the
// program stops with the reason, as the system's loader would have stopped it at start.
[[noreturn]] void missing(const char *what, const char *name) {
    std::fprintf(stderr, "Cartuvia: impossibile caricare %s %s: %s\n", what, name, dlerror());
    std::abort();
}

// Loaded once for the whole process, whichever thread asks first.
void *handleOf(Library &library) {
    std::call_once(library.once, [&library] {
        library.handle = dlopen(library.soname, RTLD_NOW | RTLD_LOCAL);
        if (!library.handle)
            missing("la libreria", library.soname);
    });
    return library.handle;
}

void *resolve(Library &library, const char *name) {
    void *f = dlsym(handleOf(library), name);
    if (!f)
        missing("la funzione", name);
    return f;
}

} // namespace

// One door: the library's function looked up on its first call, then called directly.
#define LAZY(library, result, name, params, args)                                                  \
    extern "C" result name params {                                                                \
        using Function = result(*) params;                                                         \
        static const Function f = reinterpret_cast<Function>(resolve(library##Library, #name));    \
        return f args;                                                                             \
    }

LAZY(crypto, const unsigned char *, ASN1_STRING_get0_data, (const ASN1_STRING *a0), (a0))
LAZY(crypto, int, ASN1_STRING_length, (const ASN1_STRING *a0), (a0))
LAZY(crypto, int, BIO_free, (BIO * a0), (a0))
LAZY(crypto, BIO *, BIO_new_mem_buf, (const void *a0, int a1), (a0, a1))
LAZY(crypto, void, CMS_ContentInfo_free, (CMS_ContentInfo * a0), (a0))
LAZY(crypto, ASN1_OCTET_STRING **, CMS_get0_content, (CMS_ContentInfo * a0), (a0))
LAZY(crypto, const ASN1_OBJECT *, CMS_get0_type, (const CMS_ContentInfo *a0), (a0))
LAZY(crypto, void, ERR_clear_error, (), ())
LAZY(crypto, int, EVP_DigestFinal_ex, (EVP_MD_CTX * a0, unsigned char *a1, unsigned int *a2),
     (a0, a1, a2))
LAZY(crypto, int, EVP_DigestInit_ex, (EVP_MD_CTX * a0, const EVP_MD *a1, ENGINE *a2), (a0, a1, a2))
LAZY(crypto, int, EVP_DigestUpdate, (EVP_MD_CTX * a0, const void *a1, size_t a2), (a0, a1, a2))
LAZY(crypto, void, EVP_MD_CTX_free, (EVP_MD_CTX * a0), (a0))
LAZY(crypto, EVP_MD_CTX *, EVP_MD_CTX_new, (), ())
LAZY(crypto, const EVP_MD *, EVP_sha256, (), ())
LAZY(crypto, int, OBJ_obj2nid, (const ASN1_OBJECT *a0), (a0))
LAZY(crypto, CMS_ContentInfo *, d2i_CMS_bio, (BIO * a0, CMS_ContentInfo **a1), (a0, a1))
LAZY(ical, void, icalcomponent_add_component, (icalcomponent * a0, icalcomponent *a1), (a0, a1))
LAZY(ical, void, icalcomponent_add_property, (icalcomponent * a0, icalproperty *a1), (a0, a1))
LAZY(ical, char *, icalcomponent_as_ical_string_r, (icalcomponent * a0), (a0))
LAZY(ical, void, icalcomponent_free, (icalcomponent * a0), (a0))
LAZY(ical, icalcomponent *, icalcomponent_new_valarm, (), ())
LAZY(ical, icalcomponent *, icalcomponent_new_vcalendar, (), ())
LAZY(ical, icalcomponent *, icalcomponent_new_vevent, (), ())
LAZY(ical, struct icaldurationtype, icaldurationtype_null_duration, (), ())
LAZY(ical, void, icalmemory_free_buffer, (void *a0), (a0))
LAZY(ical, icalparameter *, icalparameter_new_related, (icalparameter_related a0), (a0))
LAZY(ical, void, icalproperty_add_parameter, (icalproperty * a0, icalparameter *a1), (a0, a1))
LAZY(ical, icalproperty *, icalproperty_new_action, (enum icalproperty_action a0), (a0))
LAZY(ical, icalproperty *, icalproperty_new_calscale, (const char *a0), (a0))
LAZY(ical, icalproperty *, icalproperty_new_categories, (const char *a0), (a0))
LAZY(ical, icalproperty *, icalproperty_new_description, (const char *a0), (a0))
LAZY(ical, icalproperty *, icalproperty_new_dtend, (struct icaltimetype a0), (a0))
LAZY(ical, icalproperty *, icalproperty_new_dtstamp, (struct icaltimetype a0), (a0))
LAZY(ical, icalproperty *, icalproperty_new_dtstart, (struct icaltimetype a0), (a0))
LAZY(ical, icalproperty *, icalproperty_new_method, (enum icalproperty_method a0), (a0))
LAZY(ical, icalproperty *, icalproperty_new_prodid, (const char *a0), (a0))
LAZY(ical, icalproperty *, icalproperty_new_status, (enum icalproperty_status a0), (a0))
LAZY(ical, icalproperty *, icalproperty_new_summary, (const char *a0), (a0))
LAZY(ical, icalproperty *, icalproperty_new_transp, (enum icalproperty_transp a0), (a0))
LAZY(ical, icalproperty *, icalproperty_new_trigger, (struct icaltriggertype a0), (a0))
LAZY(ical, icalproperty *, icalproperty_new_uid, (const char *a0), (a0))
LAZY(ical, icalproperty *, icalproperty_new_version, (const char *a0), (a0))
LAZY(ical, icalproperty *, icalproperty_new_x, (const char *a0), (a0))
LAZY(ical, void, icalproperty_set_x_name, (icalproperty * a0, const char *a1), (a0, a1))
LAZY(ical, struct icaltimetype, icaltime_from_timet_with_zone,
     (const time_t a0, const int a1, const icaltimezone *a2), (a0, a1, a2))
LAZY(ical, struct icaltimetype, icaltime_null_date, (), ())
LAZY(ical, struct icaltimetype, icaltime_null_time, (), ())
LAZY(ical, icaltimezone *, icaltimezone_get_utc_timezone, (), ())
LAZY(zip, int, zip_close, (zip_t * a0), (a0))
LAZY(zip, void, zip_discard, (zip_t * a0), (a0))
LAZY(zip, int, zip_error_code_system, (const zip_error_t *a0), (a0))
LAZY(zip, int, zip_error_code_zip, (const zip_error_t *a0), (a0))
LAZY(zip, void, zip_error_fini, (zip_error_t * a0), (a0))
LAZY(zip, void, zip_error_init, (zip_error_t * a0), (a0))
LAZY(zip, void, zip_error_set, (zip_error_t * a0, int a1, int a2), (a0, a1, a2))
LAZY(zip, const char *, zip_error_strerror, (zip_error_t * a0), (a0))
LAZY(zip, int, zip_error_system_type, (const zip_error_t *a0), (a0))
LAZY(zip, zip_int64_t, zip_error_to_data, (const zip_error_t *a0, void *a1, zip_uint64_t a2),
     (a0, a1, a2))
LAZY(zip, int, zip_fclose, (zip_file_t * a0), (a0))
LAZY(zip, zip_int64_t, zip_file_add, (zip_t * a0, const char *a1, zip_source_t *a2, zip_flags_t a3),
     (a0, a1, a2, a3))
LAZY(zip, zip_error_t *, zip_file_get_error, (zip_file_t * a0), (a0))
LAZY(zip, const char *, zip_file_strerror, (zip_file_t * a0), (a0))
LAZY(zip, zip_file_t *, zip_fopen, (zip_t * a0, const char *a1, zip_flags_t a2), (a0, a1, a2))
LAZY(zip, zip_file_t *, zip_fopen_index, (zip_t * a0, zip_uint64_t a1, zip_flags_t a2),
     (a0, a1, a2))
LAZY(zip, zip_int64_t, zip_fread, (zip_file_t * a0, void *a1, zip_uint64_t a2), (a0, a1, a2))
LAZY(zip, zip_error_t *, zip_get_error, (zip_t * a0), (a0))
LAZY(zip, const char *, zip_get_name, (zip_t * a0, zip_uint64_t a1, zip_flags_t a2), (a0, a1, a2))
LAZY(zip, zip_int64_t, zip_get_num_entries, (zip_t * a0, zip_flags_t a1), (a0, a1))
LAZY(zip, zip_t *, zip_open, (const char *a0, int a1, int *a2), (a0, a1, a2))
LAZY(zip, zip_t *, zip_open_from_source, (zip_source_t * a0, int a1, zip_error_t *a2), (a0, a1, a2))
LAZY(zip, int, zip_set_file_compression,
     (zip_t * a0, zip_uint64_t a1, zip_int32_t a2, zip_uint32_t a3), (a0, a1, a2, a3))
LAZY(zip, zip_source_t *, zip_source_buffer_create,
     (const void *a0, zip_uint64_t a1, int a2, zip_error_t *a3), (a0, a1, a2, a3))
LAZY(zip, void, zip_source_free, (zip_source_t * a0), (a0))
LAZY(zip, zip_source_t *, zip_source_function_create,
     (zip_source_callback a0, void *a1, zip_error_t *a2), (a0, a1, a2))
LAZY(zip, zip_int64_t, zip_source_seek_compute_offset,
     (zip_uint64_t a0, zip_uint64_t a1, void *a2, zip_uint64_t a3, zip_error_t *a4),
     (a0, a1, a2, a3, a4))
LAZY(zip, int, zip_stat, (zip_t * a0, const char *a1, zip_flags_t a2, zip_stat_t *a3),
     (a0, a1, a2, a3))
LAZY(zip, int, zip_stat_index, (zip_t * a0, zip_uint64_t a1, zip_flags_t a2, zip_stat_t *a3),
     (a0, a1, a2, a3))
LAZY(zip, void, zip_stat_init, (zip_stat_t * a0), (a0))
LAZY(zip, const char *, zip_strerror, (zip_t * a0), (a0))

// Variadic, so no door can pass its arguments on: the same bitmap libzip makes, one bit a
// command, up to the terminating -1.
extern "C" zip_int64_t zip_source_make_command_bitmap(zip_source_cmd_t command, ...) {
    zip_int64_t bitmap = ZIP_SOURCE_MAKE_COMMAND_BITMASK(command);
    va_list commands;
    va_start(commands, command);
    for (;;) {
        const int next = va_arg(commands, int);
        if (next < 0)
            break;
        bitmap |= ZIP_SOURCE_MAKE_COMMAND_BITMASK(next);
    }
    va_end(commands);
    return bitmap;
}
