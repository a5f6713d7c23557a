export interface RecordedRequest {
  method: string;
  /** Path without the query. */
  path: string;
  /** The query including "?", or "". */
  query: string;
  headers: Record<string, string | string[] | undefined>;
  body: string;
  json(): any;
}

export interface TestReply {
  status: number;
  statusText?: string;
  headers?: Record<string, string>;
  body?: string;
  /** Never answer: the request stays open until the server closes. */
  hang?: boolean;
}

export interface TestServer {
  port: number;
  origin: string;
  /** origin + "/api/" */
  baseURL: string;
  /** Every request except CORS preflights, in arrival order. */
  requests: RecordedRequest[];
  close(): Promise<void>;
}

export function startTestServer(
  handler: (request: RecordedRequest) => TestReply | undefined | Promise<TestReply | undefined>,
): Promise<TestServer>;

export function json(status: number, value: unknown, statusText?: string): TestReply;
