#pragma once
// Owners for GLib memory, errors and reference-counted GObjects.

#include <glib-object.h>

#include "support/unique_handle.hpp"

namespace kavora::support {

// Holds one reference to a GObject (or to a derived type).
template <class T>
using GObjectPtr = UniquePtr<T, g_object_unref>;

// Takes over a reference the caller already owns (what most *_new functions return).
template <class T>
GObjectPtr<T> adopt(T* object) {
    return GObjectPtr<T>(object);
}

// Adds a reference of its own, for an object the caller only borrows.
template <class T>
GObjectPtr<T> retain(T* object) {
    if (object) g_object_ref(object);
    return GObjectPtr<T>(object);
}

using GCharPtr = UniquePtr<gchar, g_free>;
using GErrorPtr = UniquePtr<GError, g_error_free>;
using GBytesPtr = UniquePtr<GBytes, g_bytes_unref>;
using GVariantPtr = UniquePtr<GVariant, g_variant_unref>;
using GDirPtr = UniquePtr<GDir, g_dir_close>;
using GStrvPtr = UniquePtr<gchar*, g_strfreev>;

}  // namespace kavora::support
