// The assembly's identity (its version: AssemblyVersion.cs.in, from the
// project's); the tests see its internal declarations.
using System.Reflection;
using System.Runtime.CompilerServices;

[assembly: AssemblyTitle("Zel.Dotnet")]
[assembly: AssemblyDescription(".NET binding of the zel-dotnet analyser client library")]
[assembly: InternalsVisibleTo("Zel.Dotnet.Tests")]
