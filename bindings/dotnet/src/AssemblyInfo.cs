// The assembly's identity; the tests see its internal declarations.
using System.Reflection;
using System.Runtime.CompilerServices;

[assembly: AssemblyTitle("Zel.Dotnet")]
[assembly: AssemblyDescription(".NET binding of the zel-dotnet analyser client library")]
[assembly: AssemblyVersion("0.1.0.0")]
[assembly: InternalsVisibleTo("Zel.Dotnet.Tests")]
