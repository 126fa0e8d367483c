/* The name under which the HTTP library finds OpenSSL at run time.
 *
 * civetweb, as Debian builds it, loads OpenSSL itself (dlopen of
 * "libssl.so") and looks up every function it uses by name. One of them,
 * SSL_get_peer_certificate, is no longer exported by OpenSSL 3 (it became a
 * macro for SSL_get1_peer_certificate), so its pointer stays null, and the
 * library calls it on every HTTPS connection: the server crashes at the
 * first request.
 *
 * This small library carries the name "libssl.so" and the missing function,
 * and depends on the real libssl.so.3 for the rest. The program is linked to
 * it, so when civetweb asks for "libssl.so" it gets this one, already loaded,
 * and finds every function through it. The function keeps the old meaning:
 * the caller owns a reference to the certificate, and frees it. */

typedef struct ssl_st SSL;
typedef struct x509_st X509;

X509 *SSL_get1_peer_certificate(const SSL *ssl);
X509 *SSL_get_peer_certificate(const SSL *ssl);

X509 *SSL_get_peer_certificate(const SSL *ssl) { return SSL_get1_peer_certificate(ssl); }

/* Called by the server before it starts HTTPS, so that the program depends
 * on this library and it is loaded before civetweb looks for OpenSSL. */
int glidepanel_openssl_compat(void);
int glidepanel_openssl_compat(void) { return 1; }
