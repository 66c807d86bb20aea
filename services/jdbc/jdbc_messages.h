// The texts of the JDBC bridge and the Java virtual machine it runs in.
#pragma once

namespace kestrava::jdbc::messages {

// Followed by the libjvm.so path that was tried.
inline constexpr char kJvmNotFound[] = "Java virtual machine not found: ";
// Followed by the JNI result code.
inline constexpr char kJvmNotStarted[] = "Java virtual machine could not be started: ";
// Followed by the class path the virtual machine was started with.
inline constexpr char kClassNotFound[] = "JDBC companion class quarnel_jdbc not found: ";
// A Java exception whose message could not be read.
inline constexpr char kJavaException[] = "Java exception";

}  // namespace kestrava::jdbc::messages
