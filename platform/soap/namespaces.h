/*
 * Holds the namespace and transport identifiers that the envelope and WSDL writers put into their
 * documents; readers compare such names character by character, so one changed letter or slash
 * would make a different namespace.
 */
#pragma once
// The namespaces of SOAP 1.1, its encoding, XML Schema and WSDL 1.1.

namespace plat::soap {

inline constexpr char kEnvelopeNamespace[] = "http://schemas.xmlsoap.org/soap/envelope/";
inline constexpr char kEncodingNamespace[] = "http://schemas.xmlsoap.org/soap/encoding/";
inline constexpr char kSchemaNamespace[] = "http://www.w3.org/2001/XMLSchema";
inline constexpr char kSchemaInstanceNamespace[] = "http://www.w3.org/2001/XMLSchema-instance";
inline constexpr char kWsdlNamespace[] = "http://schemas.xmlsoap.org/wsdl/";
inline constexpr char kWsdlSoapNamespace[] = "http://schemas.xmlsoap.org/wsdl/soap/";
inline constexpr char kHttpTransport[] = "http://schemas.xmlsoap.org/soap/http";

}  // namespace plat::soap
