// LoadTrustedRoots: files are read whole (PEM with any number of
// certificates, else one DER certificate); unreadable files are skipped.
#include "trust/trust_roots.h"

#include <dirent.h>
#include <sys/stat.h>

#include <openssl/pem.h>

#include <string>

#include "machine/profile.h"

namespace winhost::trust {

namespace {

// Tries PEM first and hands each certificate it reads to the store, freeing the local copy
// afterwards. Only when no PEM certificate was found does it rewind and read the whole file as one
// DER certificate.
void AddCertificateFile(X509_STORE* store, const std::string& path) {
  BioPtr file(BIO_new_file(path.c_str(), "rb"));
  if (!file) return;
  int added = 0;
  while (X509* certificate = PEM_read_bio_X509(file.get(), nullptr, nullptr, nullptr)) {
    X509_STORE_add_cert(store, certificate);
    X509_free(certificate);
    ++added;
  }
  // The PEM loop ends on a failed read, which leaves an error queued in OpenSSL; clearing it keeps
  // that error out of later checks.
  ERR_clear_error();
  if (added > 0) return;
  // Rewinds to the first byte so the DER attempt sees the whole file.
  BIO_reset(file.get());
  if (X509* certificate = d2i_X509_bio(file.get(), nullptr)) {
    X509_STORE_add_cert(store, certificate);
    X509_free(certificate);
  }
  ERR_clear_error();
}

// An empty path, such as an unset variable, adds nothing, and so does a path stat cannot read. A
// folder adds each regular file directly inside it, skips names beginning with a dot and does not
// descend into subfolders.
void AddCertificates(X509_STORE* store, const std::string& path) {
  struct stat info {};
  if (path.empty() || stat(path.c_str(), &info) != 0) return;
  if (S_ISREG(info.st_mode)) return AddCertificateFile(store, path);
  if (!S_ISDIR(info.st_mode)) return;
  DIR* folder = opendir(path.c_str());
  if (!folder) return;
  while (const dirent* entry = readdir(folder)) {
    // stat follows symbolic links, so a link to a regular certificate file is read as well.
    const std::string child = path + "/" + entry->d_name;
    struct stat child_info {};
    if (entry->d_name[0] != '.' && stat(child.c_str(), &child_info) == 0 && S_ISREG(child_info.st_mode))
      AddCertificateFile(store, child);
  }
  closedir(folder);
}

}  // namespace

// A store that cannot be allocated is returned null for the caller to check.
StorePtr LoadTrustedRoots() {
  StorePtr store(X509_STORE_new());
  if (!store) return store;
  AddCertificates(store.get(), MachineRoot() + "/trust");
  AddCertificates(store.get(), Env("WINHOST_TRUST_ROOTS"));
  return store;
}

}  // namespace winhost::trust
