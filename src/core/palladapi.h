// The C interface of a Palladium integration library: the program loads the library by name at
// run time and hands it each document with the company code; the library answers with the
// package's XML reply. Texts are UTF-8; a text the library returns is freed by the library.
// Entry points: tillora_pallad_create, tillora_pallad_process, tillora_pallad_free_text,
// tillora_pallad_free, and optionally tillora_pallad_settings.
#pragma once

#ifdef __cplusplus
extern "C" {
#endif

// The interface object; null when the package's interface is not available.
typedef void *(*TPalladCreateFn)(void);
// Runs `method` ("ProcessReceiptAndPaymentJournals", "ProcessPayments", "ProcessReceipts") on
// the document. Returns the reply, or null with a message in *error when the call failed.
typedef char *(*TPalladProcessFn)(void *api, const char *method, const char *document, const char *company,
                                  char **error);
typedef void (*TPalladFreeTextFn)(char *text);
typedef void (*TPalladFreeFn)(void *api);
// Optional: shows the package's own configuration window, which keeps its settings sets in
// `settingsFolder` (the "*serverset*.xml" file the company selection lists). Returns 0 once the
// window was shown. A library without it offers no configuration.
typedef int (*TPalladSettingsFn)(const char *settingsFolder);

#ifdef __cplusplus
}
#endif
