// The web engine's functions the web view calls, reached through a table
// filled when the first web view (or cookie, or certificate) is wanted.
// Only the web view's sources include this.
#pragma once

// The type casts of the engine's headers are plain casts here, so that they
// name no type function of the engine outside the table.
#define G_DISABLE_CAST_CHECKS 1

#include <wayland-server.h>
#include <wpe/fdo.h>
#include <wpe/unstable/fdo-shm.h>
#include <wpe/webkit.h>

#include "standin/shared_library.h"

// This one list gives the struct its fields and webEngineFunctions its lookups, so a function
// added here gets both. The text is also the symbol looked up: it has to be the function's
// exported name, not a convenience macro of the headers, which is why g_signal_connect_data stands
// here and not g_signal_connect. Each name is a requirement too: a single one that the installed
// libraries lack leaves no table, and so no web view, even if the function is seldom called. The
// last entry carries no backslash; one put after it needs the backslash moved.
#define STANDIN_WEB_ENGINE_FUNCTIONS(X)                                   \
  X(g_bytes_new)                                                          \
  X(g_bytes_unref)                                                        \
  X(g_cancellable_cancel)                                                 \
  X(g_cancellable_new)                                                    \
  X(g_error_free)                                                         \
  X(g_free)                                                               \
  X(g_inet_address_new_loopback)                                          \
  X(g_inet_socket_address_get_port)                                       \
  X(g_inet_socket_address_new)                                            \
  X(g_input_stream_read_async)                                            \
  X(g_input_stream_read_finish)                                           \
  X(g_io_error_quark)                                                     \
  X(g_io_stream_close)                                                    \
  X(g_io_stream_get_input_stream)                                         \
  X(g_io_stream_get_output_stream)                                        \
  X(g_list_free)                                                          \
  X(g_list_free_full)                                                     \
  X(g_main_context_iteration)                                             \
  X(g_network_address_new)                                                \
  X(g_object_ref)                                                         \
  X(g_object_unref)                                                       \
  X(g_output_stream_write_all_async)                                      \
  X(g_output_stream_write_all_finish)                                     \
  X(g_resolver_error_quark)                                               \
  X(g_signal_connect_data)                                                \
  X(g_signal_handlers_disconnect_matched)                                 \
  X(g_socket_client_connect_async)                                        \
  X(g_socket_client_connect_finish)                                       \
  X(g_socket_client_connect_to_host_async)                                \
  X(g_socket_client_connect_to_host_finish)                               \
  X(g_socket_client_new)                                                  \
  X(g_socket_client_set_tls)                                              \
  X(g_socket_connection_get_socket)                                       \
  X(g_socket_get_fd)                                                      \
  X(g_socket_listener_add_address)                                        \
  X(g_socket_listener_close)                                              \
  X(g_socket_service_new)                                                 \
  X(g_socket_service_stop)                                                \
  X(g_socket_set_option)                                                  \
  X(g_source_remove)                                                      \
  X(g_timeout_add)                                                        \
  X(g_tls_certificate_list_new_from_file)                                 \
  X(g_tls_certificate_verify)                                             \
  X(g_tls_error_quark)                                                    \
  X(jsc_value_is_null)                                                    \
  X(jsc_value_is_undefined)                                               \
  X(jsc_value_to_string)                                                  \
  X(soup_cookie_free)                                                     \
  X(soup_cookie_new)                                                      \
  X(webkit_cookie_manager_add_cookie)                                     \
  X(webkit_cookie_manager_delete_cookie)                                  \
  X(webkit_cookie_manager_get_cookies)                                    \
  X(webkit_cookie_manager_get_cookies_finish)                             \
  X(webkit_download_cancel)                                               \
  X(webkit_download_get_request)                                          \
  X(webkit_download_get_web_view)                                         \
  X(webkit_javascript_result_get_js_value)                                \
  X(webkit_javascript_result_unref)                                       \
  X(webkit_navigation_action_get_navigation_type)                         \
  X(webkit_navigation_action_get_request)                                 \
  X(webkit_navigation_action_is_redirect)                                 \
  X(webkit_navigation_action_is_user_gesture)                             \
  X(webkit_navigation_policy_decision_get_navigation_action)              \
  X(webkit_network_error_quark)                                           \
  X(webkit_network_proxy_settings_free)                                   \
  X(webkit_network_proxy_settings_new)                                    \
  X(webkit_policy_decision_ignore)                                        \
  X(webkit_policy_decision_use)                                           \
  X(webkit_policy_error_quark)                                            \
  X(webkit_response_policy_decision_get_response)                         \
  X(webkit_response_policy_decision_is_mime_type_supported)               \
  X(webkit_settings_set_enable_page_cache)                                \
  X(webkit_uri_request_get_uri)                                           \
  X(webkit_uri_response_get_uri)                                          \
  X(webkit_user_content_filter_store_new)                                 \
  X(webkit_user_content_filter_store_save)                                \
  X(webkit_user_content_filter_store_save_finish)                         \
  X(webkit_user_content_filter_unref)                                     \
  X(webkit_user_content_manager_add_filter)                               \
  X(webkit_web_context_allow_tls_certificate_for_host)                    \
  X(webkit_web_context_get_cookie_manager)                                \
  X(webkit_web_context_get_website_data_manager)                          \
  X(webkit_web_context_new_with_website_data_manager)                     \
  X(webkit_web_context_set_cache_model)                                   \
  X(webkit_web_view_backend_new)                                          \
  X(webkit_web_view_can_go_back)                                          \
  X(webkit_web_view_can_go_forward)                                       \
  X(webkit_web_view_get_settings)                                         \
  X(webkit_web_view_get_title)                                            \
  X(webkit_web_view_get_uri)                                              \
  X(webkit_web_view_get_user_content_manager)                             \
  X(webkit_web_view_go_back)                                              \
  X(webkit_web_view_is_loading)                                           \
  X(webkit_web_view_load_html)                                            \
  X(webkit_web_view_load_uri)                                             \
  X(webkit_web_view_new_with_context)                                     \
  X(webkit_web_view_run_javascript)                                       \
  X(webkit_web_view_run_javascript_finish)                                \
  X(webkit_web_view_stop_loading)                                         \
  X(webkit_web_view_terminate_web_process)                                \
  X(webkit_website_data_manager_new_ephemeral)                            \
  X(webkit_website_data_manager_set_network_proxy_settings)               \
  X(webkit_website_data_manager_set_tls_errors_policy)                    \
  X(wl_shm_buffer_begin_access)                                           \
  X(wl_shm_buffer_end_access)                                             \
  X(wl_shm_buffer_get_data)                                               \
  X(wl_shm_buffer_get_format)                                             \
  X(wl_shm_buffer_get_height)                                             \
  X(wl_shm_buffer_get_stride)                                             \
  X(wl_shm_buffer_get_width)                                              \
  X(wpe_fdo_initialize_shm)                                               \
  X(wpe_fdo_shm_exported_buffer_get_shm_buffer)                           \
  X(wpe_loader_init)                                                      \
  X(wpe_view_backend_add_activity_state)                                  \
  X(wpe_view_backend_dispatch_pointer_event)                              \
  X(wpe_view_backend_dispatch_set_device_scale_factor)                    \
  X(wpe_view_backend_dispatch_set_size)                                   \
  X(wpe_view_backend_exportable_fdo_create)                               \
  X(wpe_view_backend_exportable_fdo_destroy)                              \
  X(wpe_view_backend_exportable_fdo_dispatch_frame_complete)              \
  X(wpe_view_backend_exportable_fdo_dispatch_release_shm_exported_buffer) \
  X(wpe_view_backend_exportable_fdo_get_view_backend)

namespace standin {

// The engine, and the backend it draws pages through (the engine's loader
// opens that one by this name too).
inline constexpr const char* kWebEngineLibrary = "libWPEWebKit-1.1.so.0";
// The name is used twice: webEngineFunctions looks functions up in this library, and engineStarted
// hands the same name to wpe_loader_init. Both have to mean one loaded library, for
// wpe_fdo_initialize_shm has to set up the backend the engine itself draws through; with two
// different names the setup could be made in one library while pages use another. The number after
// .so marks the binary interface: the headers give the functions their types at build time, while
// the lookup goes by name alone, so a changed number needs headers of the same interface.
inline constexpr const char* kWebBackendLibrary = "libWPEBackend-fdo-1.0.so.1";

// Callers use a field as they would the function, as in web().g_free(text). web() and webEngine()
// dereference the table's pointer unchecked, so a null has to be ruled out first, as engineStarted
// and startServerTrustCheck do. Header macros that call a function themselves would bypass the
// table: G_TLS_ERROR stands for a call of g_tls_error_quark, hence callers write
// web().g_tls_error_quark() instead. GLib may also define g_object_ref as a macro with arguments,
// so calls put the field in parentheses, (web().g_object_ref)(context), which keeps the macro from
// expanding.
struct WebEngineFunctions {
  // Each field has to bear its function's own name, since webEngineFunctions assigns to
  // table.name. The lookup casts the address it finds to whatever type the field has, so a wrong
  // type here would compile there and go wrong only at a call. The order of the fields carries no
  // meaning, as each is set and called by name. The fields reach beyond the two libraries named
  // above: the g_, soup_ and wl_ functions are those of GLib, libsoup and Wayland's server
  // library, so the lookup has to find what the engine and its backend depend on as well.
  STANDIN_WEB_ENGINE_FUNCTIONS(STANDIN_TABLE_FIELD)
};

// The table, or null when the engine's libraries or one of their functions
// are missing (the web views then fail to start, as without an engine).
const WebEngineFunctions* webEngineFunctions();

}  // namespace standin
